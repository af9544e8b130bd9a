#!/usr/bin/env bash
# Sets up, builds what the program needs, and shows the whole system in a throw-away home
# folder: the Dock with its tiles, a group made from the command line, a click on its Dock icon
# and the panel beside it, the "+" icon's new-group form, and a second group made of the
# machine's installed desktop entries with its panel. Runs on the user's display when there is
# one, else on a private Xvfb; saves a screenshot of each step and prints where, then ends
# everything it started.
#
#   scripts/demo.sh           the story in the stand-in Dock
#   scripts/demo.sh --plank   the same story in a real Plank (on a private session bus, its settings
#                             in the throw-away home), and at the end its panel beside Plank at the
#                             left
set -euo pipefail
cd "$(dirname "$0")/.."
dock=corvella
case "${1:-}" in
"") ;;
--plank) dock=plank ;;
*)
    echo "usage: $0 [--plank]" >&2
    exit 2
    ;;
esac
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target Corvella CorvellaLauncher codesign Dock dock-supervisor \
    >/dev/null
bundle="$PWD/build/Corvella.app"
corvella="$bundle/Contents/MacOS/Corvella"

export HOME="$(mktemp -d /tmp/corvella-demo.XXXXXX)"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$HOME/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
shots="$HOME/Screenshots"
mkdir -p "$shots"
echo "Throw-away home: $HOME"

started=()
# Ends what it started, the X server last.
finish() {
    for ((index = ${#started[@]} - 1; index >= 0; index--)); do
        kill "${started[index]}" 2>/dev/null || true
        wait "${started[index]}" 2>/dev/null || true
    done
}
trap finish EXIT

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "Display: $DISPLAY (yours)"
else
    number=90
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    Xvfb ":$number" -screen 0 1440x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    started+=($!)
    export DISPLAY=":$number"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    # A desktop colour instead of the bare server's black.
    xsetroot -solid '#5b7f99'
    echo "Display: $DISPLAY (a private Xvfb)"
fi
export QT_QPA_PLATFORM=xcb

prefix=""
[ "$dock" = plank ] && prefix="plank-"
shot() {
    # The pointer leaves Plank first, so Plank's tooltip of the icon is gone from the picture.
    if [ "$dock" = plank ]; then
        xdotool mousemove "$(($(xdotool getdisplaygeometry | cut -d' ' -f1) - 5))" 5
        sleep 0.6
    fi
    /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$DISPLAY').save('$shots/$prefix$1.png')"
    echo "  screenshot: $shots/$prefix$1.png"
}

plank_settings=net.launchpad.plank.dock.settings:/net/launchpad/plank/docks/dock1/
# Plank at the given edge, its settings written before it starts, as it reads its position only then.
start_plank() {
    gsettings set "$plank_settings" position "$1"
    # An intelligent hide would move the window away whenever a window touches it.
    gsettings set "$plank_settings" hide-mode none
    plank >/dev/null 2>&1 &
    plank_pid=$!
    started+=($plank_pid)
    for _ in $(seq 100); do
        xdotool search --onlyvisible --pid "$plank_pid" --classname plank >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Plank never showed its window" >&2
    return 1
}
stop_plank() {
    kill "$plank_pid" 2>/dev/null || true
    wait "$plank_pid" 2>/dev/null || true
}

# The desktop entry Corvella pins in Plank for a group, by name ("New Group" for the + icon).
group_entry() {
    local id
    if [ "$1" = "New Group" ]; then
        id=com.qorm.corvella.newgroup
    else
        id="com.qorm.corvella.group.$(/usr/bin/python3 -c '
import json, sys
groups = json.load(open(sys.argv[1]))
print(next(group["id"] for group in groups if group["name"] == sys.argv[2]))' \
            "$HOME/Library/Application Support/Corvella/groups.json" "$1")"
    fi
    echo "$XDG_DATA_HOME/applications/$id.desktop"
}

# Where Plank shows the entry's icon, as "x y": its centre along the dock as Plank tells it, the
# middle of Plank's window across it; once Plank shows it.
plank_icon() {
    for _ in $(seq 100); do
        local hover geometry screen
        screen="$(xdotool getdisplaygeometry)"
        hover="$(gdbus call --session --dest net.launchpad.plank --object-path /net/launchpad/plank/dock1 \
            --method net.launchpad.plank.Items.GetHoverPosition "file://$1" 2>/dev/null || true)"
        geometry="$(xdotool search --onlyvisible --pid "$plank_pid" --classname plank \
            getwindowgeometry --shell %@ 2>/dev/null || true)"
        if /usr/bin/python3 - "$hover" "$geometry" $screen <<'PY'
import sys
hover, geometry = sys.argv[1], sys.argv[2]
width, height = int(sys.argv[3]), int(sys.argv[4])
fields = hover.strip("()").split(", ")
if len(fields) != 4 or fields[3] != "true":
    sys.exit(1)
windows, window = [], {}
for line in geometry.splitlines():
    key, _, value = line.partition("=")
    window[key] = int(value) if value.lstrip("-").isdigit() else value
    if key == "SCREEN":
        windows.append(window)
        window = {}
if not windows:
    sys.exit(1)
dock = max(windows, key=lambda w: w["WIDTH"] * w["HEIGHT"])
x, y, position = int(fields[0]), int(fields[1]), int(fields[2])
# Plank's positions: 0 left, 1 right, 2 top, 3 bottom. Plank slides its window in from the edge
# when it starts; the icon is where Plank says once the window rests against the edge.
resting = {0: dock["X"] == 0, 1: dock["X"] + dock["WIDTH"] == width,
           2: dock["Y"] == 0, 3: dock["Y"] + dock["HEIGHT"] == height}
if not resting.get(position):
    sys.exit(1)
if position in (2, 3):
    print(x, dock["Y"] + dock["HEIGHT"] // 2)
else:
    print(dock["X"] + dock["WIDTH"] // 2, y)
PY
        then
            return 0
        fi
        sleep 0.1
    done
    echo "Plank never showed $1" >&2
    return 1
}

# The middle of the group's icon in the dock in use, as "x y".
icon_centre() {
    if [ "$dock" = plank ]; then
        plank_icon "$(group_entry "$1")"
    else
        tile_centre "/$1.app"
    fi
}

# The Dock this demo's supervisor runs (other sessions on the machine may run Docks of their own).
our_dock() { pgrep -n -x -P "$supervisor" Dock; }

# The Dock's tile of the bundle whose path ends so, as "x y" of its middle, once it shows it.
tile_centre() {
    for _ in $(seq 100); do
        for window in $(xdotool search --all --onlyvisible --pid "$(our_dock || echo 0)" 2>/dev/null); do
            xprop -id "$window" -notype _CORVELLA_DOCK_TILES 2>/dev/null | /usr/bin/python3 -c '
import ast, sys
text = sys.stdin.read().partition("=")[2].strip()
for line in (ast.literal_eval(text) if text else "").splitlines():
    box, _, path = line.partition("\t")
    if path.endswith(sys.argv[1]):
        x, y, w, h = map(int, box.split())
        print(x + w // 2, y + h // 2)
        sys.exit(0)
sys.exit(1)' "$1" && return 0
        done
        sleep 0.1
    done
    echo "The Dock never showed $1" >&2
    return 1
}

# Runs a command that changes the Dock's tiles and waits until the Dock it restarts is up, so the
# tiles read next are the new Dock's and not those of the one on its way out.
changing_dock() {
    # Plank follows its launchers folder as it changes.
    if [ "$dock" = plank ]; then
        "$@"
        return
    fi
    local before
    before="$(our_dock || true)"
    "$@"
    for _ in $(seq 100); do
        local now
        now="$(our_dock || true)"
        [ -n "$now" ] && [ "$now" != "$before" ] && return 0
        sleep 0.1
    done
    echo "The Dock did not restart" >&2
    return 1
}

# Waits until the menu-bar program shows (or, with "gone", no longer shows) a window.
panel() {
    for _ in $(seq 50); do
        if xdotool search --onlyvisible --pid "$program" >/dev/null 2>&1; then
            [ "${1:-}" != gone ] && { sleep 0.4; return 0; }
        else
            [ "${1:-}" = gone ] && return 0
        fi
        sleep 0.1
    done
    echo "The panel did not ${1:-show}" >&2
    return 1
}

click() { xdotool mousemove $1 $2 click 1; }

if [ "$dock" = plank ]; then
    echo; echo "1. Plank (on a private session bus, its settings in the throw-away home) and the"
    echo "   menu-bar program, set to use it, start; the first run puts the + icon in Plank and shows"
    echo "   the new-group form."
    dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" &
    started+=($!)
    for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus" GSETTINGS_BACKEND=dconf
    echo "\$ Corvella --dock plank"
    "$corvella" --dock plank
    start_plank bottom
else
    echo; echo "1. The Dock and the menu-bar program start; the first run puts the + icon in the Dock"
    echo "   and shows the new-group form."
    "$bundle/Contents/Helpers/dock-supervisor" &
    supervisor=$!
    started+=($supervisor)
fi
"$corvella" &
program=$!
started+=($program)
panel
shot 1-first-run-new-group-form
click 20 20
panel gone

echo; echo "2. Sample apps, and a group made of them on the command line:"
mkdir -p "$HOME/Applications"
mapfile -t apps < <(/usr/bin/python3 scripts/sample-apps.py "$HOME/Applications")
echo "\$ Corvella --create Everyday ${apps[*]##*/}"
changing_dock "$corvella" --create Everyday "${apps[@]}"
read -r x y < <(icon_centre Everyday)
sleep 0.5
shot 2-dock-with-the-group

echo; echo "3. A click on the group's Dock icon shows its panel beside the icon."
sleep 1
click "$x" "$y"
panel
shot 3-panel-beside-the-icon
echo "   A second click on the icon closes it."
click "$x" "$y"
panel gone

echo; echo "4. A click on the + icon shows the new-group form."
read -r x y < <(icon_centre "New Group")
sleep 1
click "$x" "$y"
panel
shot 4-plus-icon-new-group-form
click 20 20
panel gone

echo; echo "5. A second group, made of the desktop entries installed on this machine: the first (at"
echo "   most four) applications of /usr/share/applications by file name that menus show."
mapfile -t entries < <(/usr/bin/python3 - <<'PY'
import configparser, glob
chosen = []
for path in sorted(glob.glob("/usr/share/applications/*.desktop")):
    entry = configparser.RawConfigParser(interpolation=None, strict=False)
    entry.optionxform = str
    try:
        entry.read(path, encoding="utf-8")
        group = entry["Desktop Entry"]
    except (configparser.Error, KeyError, UnicodeDecodeError):
        continue
    if group.get("Type") == "Application" and "true" not in (group.get("Hidden"), group.get("NoDisplay")):
        chosen.append(path)
print("\n".join(chosen[:4]))
PY
)
if [ ${#entries[@]} -eq 0 ] || [ -z "${entries[0]}" ]; then
    echo "   (no application entries are installed; skipped)"
else
    echo "\$ Corvella --create \"Desktop Apps\" ${entries[*]}"
    changing_dock "$corvella" --create "Desktop Apps" "${entries[@]}"
    read -r x y < <(icon_centre "Desktop Apps")
    sleep 0.5
    shot 5-dock-with-the-desktop-apps-group
    echo "   A click on its Dock icon shows its panel."
    sleep 1
    click "$x" "$y"
    panel
    shot 6-desktop-apps-panel
    click "$x" "$y"
    panel gone
fi

if [ "$dock" = plank ]; then
    echo; echo "6. Plank moved to the left edge: a click on the group's icon shows its panel to the right"
    echo "   of Plank, centred on the icon."
    stop_plank
    start_plank left
    read -r x y < <(icon_centre Everyday)
    sleep 1
    click "$x" "$y"
    panel
    shot 7-panel-beside-plank-at-the-left
    click "$x" "$y"
    panel gone
fi

echo; echo "Screenshots are in $shots"
