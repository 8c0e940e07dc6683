#!/usr/bin/env bash
# Builds the Debian package of the shell in build/deb (installed under /usr, bundle type
# "deb") and prints the package's path. Extra arguments go to CMake's configure step, e.g.
# -DHALVORA_APP_ORIGIN=https://... . Install the result with
#   sudo apt install ./build/deb/package/halvora-desktop_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
if command -v ccache >/dev/null; then
  # The default build's objects serve here too: the two builds differ in one object file.
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
cmake -S . -B build/deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DHALVORA_BUNDLE_TYPE=deb -DBUILD_TESTING=OFF "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,relro,-z,now" \
  "${launcher[@]}" "$@" >/dev/null
cmake --build build/deb -j "$(nproc)" >&2
rm -f build/deb/package/*.deb
(cd build/deb && cpack -G DEB >cpack.log) || { cat build/deb/cpack.log >&2; exit 1; }
debs=(build/deb/package/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "build-deb: no package written" >&2; exit 1; }
realpath "${debs[0]}"
