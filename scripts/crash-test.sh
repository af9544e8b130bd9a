#!/usr/bin/env bash
# Kills the real program at random moments of its writes, many times over, and checks what each
# kill leaves (tests/crash/KillTest.cpp). Usage: scripts/crash-test.sh [kills] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
kills="${1:-1000}"
seed="${2:-$(date +%s)}"
scripts/install-deps.sh
[ -f build/build.ninja ] || scripts/build.sh >/dev/null
cmake --build build --target crash_tests Corvella CorvellaLauncher codesign >/dev/null
echo "kills: $kills, seed: $seed"
start=$(date +%s)
status=0
CORVELLA_CRASH_KILLS="$kills" CORVELLA_CRASH_SEED="$seed" QT_QPA_PLATFORM=offscreen \
    build/tests/crash/crash_tests --gtest_brief=1 || status=$?
echo "time: $(( $(date +%s) - start )) s"
exit "$status"
