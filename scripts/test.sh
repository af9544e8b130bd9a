#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, command-line, end-to-end and the program's own
# self-test).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300
