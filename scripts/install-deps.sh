#!/usr/bin/env bash
# Installs the Debian packages Corvella builds, tests and runs with.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev libplist-dev libicu-dev libx11-dev libxi-dev libgl-dev libxcb-randr0-dev libxcb1-dev libxau-dev libxdmcp-dev
    libexpat1-dev libmd-dev
    qt6-svg-dev libqt6svg6 libglib2.0-dev libglib2.0-bin
    googletest libgtest-dev libbenchmark-dev
    psmisc icnsutils xvfb xauth x11-xserver-utils x11-utils xdotool dbus trayer openbox
    python3 python3-pil libxcb-xtest0-dev procps xterm
    dconf-service at-spi2-core
    libopenjp2-7-dev libopenjp2-tools libpng-dev
    plank dconf-cli dconf-gsettings-backend gnome-shell-common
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
