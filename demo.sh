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
# The simulator's paper tape is shown at the end. Everything that is started
# here (simulator, wineserver) is stopped again, also when a step fails.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build=${TAVRO_BUILD_DIR:-$top/build}
jobs=${TAVRO_JOBS:-$(nproc)}
exec </dev/null

step() { printf '\n== %s\n' "$*"; }

step "installing what is missing"
"$top/cmake/setup.sh"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
configure() { # dir [extra cmake args]; the same settings as cmake/build-all.sh
  local dir=$1; shift
  if [ ! -f "$build/$dir/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build/$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
}

step "building the simulator, tavro-cli.exe and VUDAdaza.dll"
configure host
configure win64 -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-x86_64.cmake"
cmake --build "$build/host" -j "$jobs" --target tavro-sim >/dev/null
cmake --build "$build/win64" -j "$jobs" --target tavro-cli VUDAdaza >/dev/null

prefix=$build/wineprefix
locale=$build/locale
step "starting Wine (first run creates the prefix, 10-20 s)"
# Armed first: a start that fails half-way may leave a wineserver behind.
trap '"$top/cmake/wine-session.sh" stop "$prefix" "$locale"' EXIT
"$top/cmake/wine-session.sh" start "$prefix" "$locale"

# The simulator's life is held by the harness: it picks a free COM port,
# links the pty there, and stops the simulator when the block ends, however
# it ends.
python3 - "$top" "$build" <<'PYTHON'
import os
import sys

top, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
from simharness import Simulator, run_windows

wine_run = os.path.join(build, "win64", "wine-run")
cli = os.path.join(build, "win64", "bin", "tavro-cli.exe")
server = os.path.join(build, "win64", "bin", "VUDAdaza.dll")
# In the prefix the plain tool names start the 32-bit programs: the 64-bit
# ones are named by their files.
tools = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
regsvr32 = os.path.join(tools, "regsvr32.exe")
cscript = os.path.join(tools, "cscript.exe")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")
sim_path = os.path.join(build, "host", "sim", "tavro-sim")
prefix = os.path.join(build, "wineprefix")

failed = False
with Simulator(sim_path, prefix) as sim:
    print(f"\nsimulator on COM{sim.port}")
    steps = [
        ("the register's status", ["status"]),
        ("a sales receipt: 2 x 3.50, 1.5 x 45.00, 1.00 off, paid with 200.00 cash",
         ["begin",
          "sale", "Молоко 3,2%", "1", "350", "2",
          "sale", "Сыр Российский", "2", "4500", "1.5",
          "discount", "Скидка по карте", "1", "100",
          "comment", "Спасибо за покупку!",
          "pay", "3", "20000"]),
        ("the cash in the drawer", ["cash-sum"]),
        ("an X report (report password 0)", ["x-report", "0"]),
    ]
    for title, args in steps:
        command = ["--port", str(sim.port)] + args
        shown = " ".join(f'"{a}"' if " " in a else a for a in command)
        print(f"\n== {title}\n$ tavro-cli {shown}")
        rc, out, err = run_windows(wine_run, cli, command)
        sys.stdout.write(out)
        sys.stdout.write(err)
        if rc == 0 and not out:
            print("(done)")
        if rc != 0:
            print(f"tavro-cli exited with {rc}")
            failed = True
            break
    if not failed:
        print("\n== the automation server: registered, then driven by a VBScript client")
        print("$ regsvr32 /s VUDAdaza.dll")
        rc, out, err = run_windows(wine_run, regsvr32, ["/s", windows_path(server)])
        if rc != 0:
            print(f"regsvr32 exited with {rc}: {out}{err}")
            failed = True
        else:
            # Wine's cscript says nothing when a script fails: each script's
            # own step lines tell whether it went through.
            for script, proof in (("sale.vbs", "Payment: 0 "), ("day_registers.vbs", "DayRegisters: 0 ")):
                print(f"$ cscript //nologo examples\\{script} {sim.port}")
                path = os.path.join(top, "examples", script)
                rc, out, err = run_windows(wine_run, cscript, ["//nologo", windows_path(path), sim.port], 120)
                sys.stdout.write(out)
                sys.stdout.write(err)
                if proof not in out:
                    print(f"{script} did not get through (no '{proof.strip()}' line)")
                    failed = True
                    break
            print("$ regsvr32 /u /s VUDAdaza.dll")
            rc, out, err = run_windows(wine_run, regsvr32, ["/u", "/s", windows_path(server)])
            if rc != 0:
                print(f"regsvr32 /u exited with {rc}: {out}{err}")
                failed = True
    print("\n== the simulator's paper tape")
    print(sim.tape())
sys.exit(1 if failed else 0)
PYTHON
