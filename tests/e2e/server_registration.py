#!/usr/bin/env python3
"""Registers the automation server for the test run, or removes it again:
the set-up and clean-up of the vudadaza_registered fixture, which the tests
that drive the server through COM require (they run with --registered and
leave the registration alone, so they can run side by side).

usage: server_registration.py register|remove --wine-run W --regsvr32 EXE --server DLL
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from simharness import run_windows, windows_path  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("register", "remove"))
    for option in ("wine-run", "regsvr32", "server"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    options = ["/s"] if args.action == "register" else ["/u", "/s"]
    rc, out, err = run_windows(args.wine_run, args.regsvr32, options + [windows_path(args.server)], 120)
    if rc != 0:
        print("regsvr32 %s %s: exit code %s %s%s" % (" ".join(options), args.server, rc, out, err))
        return 1
    print("%s: %s" % ("registered" if args.action == "register" else "removed", args.server))
    return 0


if __name__ == "__main__":
    sys.exit(main())
