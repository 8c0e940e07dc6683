#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the shell need.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev clang-format
  clang-16 libclang-rt-16-dev  # the fuzz build (clang 14 cannot compile std::expected)
  libgtk-4-dev libepoxy-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libicu-dev libpng-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev ccache
  libenchant-2-dev  # spell checking: the dictionaries installed, as WebKit's spelling library sees them
  # run time
  glib-networking ca-certificates gsettings-desktop-schemas
  hunspell-tr hunspell-en-us  # the spelling dictionaries the package recommends; the spelling test needs both
  # end-to-end tests: display, window manager, session bus, driving and looking
  xvfb xauth openbox dbus dbus-x11 xdotool x11-utils x11-xserver-utils imagemagick
  xdg-utils desktop-file-utils libglib2.0-bin
  sway wtype grim wl-clipboard  # the Wayland stage: compositor, keys, pictures, clipboard
  # installation and package checks: validators, the .deb's dependencies, lintian
  appstream dpkg-dev lintian
  # the test application and its private network
  python3 openssl iproute2 util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
