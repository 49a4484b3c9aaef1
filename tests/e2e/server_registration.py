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
from simharness import run_regsvr32  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=("register", "remove"))
    for option in ("wine-run", "regsvr32", "server"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    remove = args.action == "remove"
    rc, out, err = run_regsvr32(args.wine_run, args.regsvr32, args.server, remove)
    if rc != 0:
        print("regsvr32 %s%s: exit code %s %s%s" % ("/u " if remove else "", args.server, rc, out, err))
        return 1
    print("%s: %s" % ("removed" if remove else "registered", args.server))
    return 0


if __name__ == "__main__":
    sys.exit(main())
