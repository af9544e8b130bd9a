#!/usr/bin/env bash
# Sets up, builds, and shows the main job: creating, renaming and deleting a group from the
# command line in a throw-away home folder, with what each step wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null
corvella="$PWD/build/Corvella.app/Contents/MacOS/Corvella"

export HOME="$(mktemp -d /tmp/corvella-demo.XXXXXX)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/Apps/Mail.app" "$HOME/Apps/Notes.app" "$HOME/Apps/Calendar.app"
cd "$HOME/Apps"
echo "Throw-away home: $HOME"

show() {
    echo "  groups.json:"
    sed 's/^/    /' "$HOME/Library/Application Support/Corvella/groups.json"; echo
    echo "  launchers:"
    (cd "$HOME/Applications/Corvella/Groups" 2>/dev/null && find . -maxdepth 4 | sort | sed 's/^/    /') || true
    echo "  Dock tiles:"
    python3 - "$HOME/Library/Preferences/com.apple.dock.plist" <<'PY' || true
import plistlib, sys
for tile in plistlib.load(open(sys.argv[1], 'rb')).get('persistent-apps', []):
    data = tile['tile-data']
    print('    %-20s %s' % (data.get('file-label'), data['file-data']['_CFURLString']))
PY
}

echo; echo "\$ Corvella --create \"  Video / Tools \" Mail.app Notes.app Mail.app Calendar.app"
"$corvella" --create "  Video / Tools " Mail.app Notes.app Mail.app Calendar.app; show
echo; echo "\$ Corvella --rename \"video - tools\" Clips"
"$corvella" --rename "video - tools" Clips; show
echo; echo "\$ Corvella --delete clips"
"$corvella" --delete clips; show
echo; echo "\$ Corvella --selftest"
"$corvella" --selftest
