#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and a real run need, and only
# those that are missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins
  libgtest-dev libbenchmark-dev
  clang libclang-rt-dev
  pulseaudio pulseaudio-utils sox libpulse-dev
  xvfb xauth fonts-liberation fonts-dejavu-core locales
  desktop-file-utils attr strace
  openbox libx11-dev libxtst-dev x11-utils xdotool
  libxdamage-dev libxcb1-dev
  qt6-wayland weston
  dbus-daemon dunst
  # The accessibility bus and a reader of it, as a screen reader sees the program.
  at-spi2-core python3-pyatspi
  libfaketime
  # The desktops' own menu readers, which the menu tests run: GNOME's, Xfce's, LXDE's, KDE's.
  python3-gi gir1.2-gmenu-3.0 gnome-menus gir1.2-garcon-1.0 libgarcon-common
  libmenu-cache-bin lxmenu-data libkf5service-bin libkf5service-data
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
