#!/usr/bin/env python3
"""The demo's steps on a running Wine session (demo.sh starts and stops it):
the register simulator on a free COM port, tavro-cli.exe (64-bit) reading
the status, selling a receipt and printing an X report, then VUDAdaza.dll
registered with regsvr32 and the example VBScript clients selling through
it, and the simulator's paper tape at the end.

usage: examples/demo.py TOP BUILD
"""
import os
import sys

top, build = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
from simharness import windows_path, Simulator, run_windows

wine_run = os.path.join(build, "win64", "wine-run")
cli = os.path.join(build, "win64", "bin", "tavro-cli.exe")
server = os.path.join(build, "win64", "bin", "VUDAdaza.dll")
# In the prefix the plain tool names start the 32-bit programs: the 64-bit
# ones are named by their files.
tools = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
regsvr32 = os.path.join(tools, "regsvr32.exe")
cscript = os.path.join(tools, "cscript.exe")


sim_path = os.path.join(build, "host", "sim", "tavro-sim")
prefix = os.path.join(build, "wineprefix64")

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
