#!/usr/bin/env bash
# Configures and builds the three configurations of the project from the
# presets of CMakePresets.json:
#   build/host   native programs and the Debian package (build/packages)
#   build/win32  i686 Windows DLLs, tools and tests
#   build/win64  x86_64 Windows DLLs, tools and tests
# The host build comes first: the Windows end-to-end tests run its simulator.
# TAVRO_BUILD_DIR moves the three trees elsewhere.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
jobs=${TAVRO_JOBS:-$(nproc)}
cd "$top"

for dir in host win32 win64; do
  echo "build: $dir"
  # Configuring again is quick and takes up a changed preset.
  cmake --preset "$dir" -B "$build/$dir" >/dev/null
  cmake --build "$build/$dir" -j "$jobs"
done
