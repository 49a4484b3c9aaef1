#!/usr/bin/env bash
# The demo: the register simulator comes up on a pty linked as a COM port of
# a private Wine prefix, and the technician's tool tavro-cli.exe (64-bit,
# under Wine, on the fiscal printer object and its driver) reads the
# register's status, prints a whole sales receipt (two items, a discount, a
# comment, a cash payment with change) and an X report. Then the automation
# server VUDAdaza.dll (64-bit) is registered with regsvr32 and the example
# VBScript client sells on the same register through it, reading a refused
# cash-out by ErrorCode and ErrorMessage, and a second one reads the tax
# table and the day's registers; the server is unregistered again.
# The simulator's paper tape is shown at the end. Last, without Wine, the
# native tavro-hub prints a receipt on the Linux simulator over TCP, posted
# twice with one Idempotency-Key and printed once. Everything that is
# started here (simulators, hub, wineserver) is stopped again, also when a
# step fails.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
jobs=${TAVRO_JOBS:-$(nproc)}
exec </dev/null

step() { printf '\n== %s\n' "$*"; }

step "installing what is missing"
"$top/cmake/setup.sh"

step "building the simulator, the native hub, tavro-cli.exe and VUDAdaza.dll"
# The presets the test command builds with (CMakePresets.json).
(cd "$top" && cmake --preset host -B "$build/host" >/dev/null)
(cd "$top" && cmake --preset win64 -B "$build/win64" >/dev/null)
cmake --build "$build/host" -j "$jobs" --target tavro-sim tavro-hub >/dev/null
# The header generated from the type library goes next to VUDAdaza.dll, where
# a C or C++ client finds it.
cmake --build "$build/win64" -j "$jobs" --target tavro-cli VUDAdaza vudadaza_header >/dev/null

prefix=$build/wineprefix64
locale=$build/locale
step "starting Wine (first run creates the prefix, 10-20 s)"
# Armed first: a start that fails half-way may leave a wineserver behind.
trap '"$top/cmake/wine-session.sh" stop "$prefix" "$locale"' EXIT
"$top/cmake/wine-session.sh" start "$prefix" "$locale"

# The simulator's life is held by the harness: it picks a free COM port,
# links the pty there, and stops the simulator when the script ends, however
# it ends.
python3 "$top/examples/demo.py" "$top" "$build"

step "the native register hub (Linux, no Wine): one receipt, posted twice"
python3 "$top/examples/native_hub.py" "$build"
