#!/usr/bin/env bash
# Configures and builds Corvella into build/ (the app bundle is build/Corvella.app).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_WERROR=ON "$@"
cmake --build build -j"$(nproc)"
