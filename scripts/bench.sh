#!/usr/bin/env bash
# Sets up, builds and runs the speed and memory benchmarks in one run, each beside its own floor:
# a launcher's click, a show from the launcher and from a Dock click, a 500-app group's panel
# beside a 9-app one's, the program's memory with 50 groups and over 1,000 shows, its start with 50
# and 500 groups, the status menu with 500 groups, adding an app to a big group, a keystroke of the
# filter in a 500-app group, and importing groups. Ratios compare figures measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
run() {
    echo "== $*"
    "build/bench/$@"
}
run launcher_bench
run panel_bench --benchmark_filter='PanelShowAgainstFloor|DockClickToPanel|BigGroupPanelAgainstNine|ProgramMemory|AddAppsToAShownGroup'
run startup_bench
run menu_bench
run group_view_bench
run import_bench
