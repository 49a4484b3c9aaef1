#!/usr/bin/env python3
"""Runs server_soak.exe under Wine against the register simulator: printers
created and dropped with and without Open, with their companions, none of
them closed; the program checks that every object, the port handle and the
working set are given back (see server_soak.cpp).

usage: server_soak.py --wine-run W --sim S --prefix P --exe EXE [--count K] [--bound-kib B]
                      [--registered]

The test command runs a modest count; for the long run, by hand:
    tests/soak/server_soak.py --wine-run build/win64/wine-run \\
        --sim build/host/sim/tavro-sim --prefix build/wineprefix64 \\
        --exe build/win64/bin/server_soak.exe --count 100000
(with the Wine session of the build running: cmake/wine-session.sh start).
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import Simulator, run_windows  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "exe"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--bound-kib", type=int, default=1024)
    parser.add_argument("--registered", action="store_true",
                        help="the server is registered for the whole run: neither register nor remove it")
    args = parser.parse_args()
    # About 20 ms a round with Open; a generous limit that still ends a hang.
    timeout = 60 + args.count // 10
    with Simulator(args.sim, args.prefix) as sim:
        rc, out, err = run_windows(args.wine_run, args.exe,
                                   ["--port", sim.port, "--count", args.count, "--bound-kib", args.bound_kib]
                                   + (["--registered"] if args.registered else []),
                                   timeout)
    sys.stdout.write(out)
    if err.strip():
        sys.stdout.write(err)
    if rc != 0 or "soak: passed" not in out:
        print("soak failed (exit code %s)" % rc)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
