#!/usr/bin/env bash
# Sets up, builds and renders the pictures of the panel in docs/ at twice the size in pixels: the
# "Everyday" group, the empty "Video Tools" group, the new-group form and the From-Dock picker,
# each in the light and the dark appearance.
# Sample bundles of the system's own apps (with icons of their own) are put into
# /System/Applications and /Applications of a private mount namespace, and the program runs in a
# throw-away home, so nothing of this machine's or of the user's is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null

home="$(mktemp -d /tmp/corvella-snapshots.XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/.runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The same look wherever the pictures are made.
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2

tests/support/private-app-folders.sh bash -c '
set -euo pipefail
if [ "${CORVELLA_PRIVATE_APP_FOLDERS:-}" != 1 ]; then
    echo "Making the pictures needs user namespaces (unshare -rm)." >&2
    exit 1
fi
build/tests/selftest/make_system_apps
for mode in group empty new dock; do
    build/Corvella.app/Contents/MacOS/Corvella --snapshot "docs/snapshot-$mode.png" --mode "$mode" \
        --appearance light
    build/Corvella.app/Contents/MacOS/Corvella --snapshot "docs/snapshot-$mode-dark.png" \
        --mode "$mode" --appearance dark
done
'
