#!/usr/bin/env bash
# Installs the Debian packages Corvella builds, tests and runs with.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev libplist-dev libicu-dev libx11-dev libxi-dev libgl-dev libxcb-randr0-dev
    googletest libgtest-dev libbenchmark-dev
    psmisc icnsutils xvfb xauth x11-xserver-utils xdotool openbox dbus trayer python3 python3-pil
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
