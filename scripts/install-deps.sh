#!/usr/bin/env bash
# Installs every package the build, the tests and the shell need, on Debian 12 (bookworm) or
# Debian 13 (trixie). The release is read from /etc/os-release (VERSION_ID, else the
# codename); the two differ only in their compilers: the fuzz build needs a clang that
# compiles std::expected, clang 16 beside the default clang 14 on Debian 12, the default
# clang 19 on Debian 13, each with its libFuzzer and sanitizer run times.
set -euo pipefail

release=$(. /etc/os-release && echo "${VERSION_ID:-${VERSION_CODENAME:-}}")
case "$release" in
  12 | bookworm) release_packages=(clang libclang-rt-14-dev clang-16 libclang-rt-16-dev) ;;
  13 | trixie) release_packages=(clang libclang-rt-19-dev) ;;
  *)
    echo "install-deps: Debian 12 or 13 is needed; this system says VERSION_ID=${release:-?}" >&2
    exit 1
    ;;
esac

packages=(
  "${release_packages[@]}"
  # build
  build-essential cmake pkg-config clang-format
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
  at-spi2-core python3-pyatspi  # the accessibility bus and what a screen reader reads it with
  # installation and package checks: validators, the .deb's dependencies, lintian
  appstream dpkg-dev lintian
  # the test application and its private network
  python3 openssl iproute2 util-linux
  # the Debian 13 stage of scripts/test.sh: a Debian 13 root made from Debian's packages
  debootstrap debian-archive-keyring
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
