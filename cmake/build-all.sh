#!/usr/bin/env bash
# Configures and builds the three configurations of the project:
#   build/host   native programs (the register simulator)
#   build/win32  i686 Windows DLLs, tools and tests
#   build/win64  x86_64 Windows DLLs, tools and tests
# The host build comes first: the Windows end-to-end tests run its simulator.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
jobs=${TAVRO_JOBS:-$(nproc)}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

configure() { # dir [extra cmake args]
  local dir=$1; shift
  if [ ! -f "$build/$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build/$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
}

configure host
configure win32 -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686.cmake"
configure win64 -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake"

for dir in host win32 win64; do
  echo "build: $dir"
  cmake --build "$build/$dir" -j "$jobs"
done
