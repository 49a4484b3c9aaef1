#!/usr/bin/env python3
"""Runs the serial-port cases of velk_test against a pty.

Wine cannot make a pty pair itself, so this wrapper opens one, links the
slave into the prefix as COMn (a free n in 100..120), and runs
`velk_test --gtest_filter=ComPortPty*` with the number in VELK_TEST_COM.
The master side answers the test:
  - a received 'B' is answered with the six bytes "burst\\n" in one write
    (the purge case relies on them arriving together);
  - any other byte is echoed back.
The link is removed afterwards, whatever happens.

usage: comport_pty.py PREFIX WINE_RUN VELK_TEST_EXE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from pty_port import run_gtest_on_pty  # noqa: E402


def serve(master, stop):
    while not stop.is_set():
        try:
            data = os.read(master, 256)
        except OSError:
            return
        if not data:
            return
        out = bytearray()
        for b in data:
            if b == ord('B'):
                out += b"burst\n"
            else:
                out.append(b)
        try:
            os.write(master, bytes(out))
        except OSError:
            return


def main():
    prefix, wine_run, exe = sys.argv[1:4]
    return run_gtest_on_pty(prefix, wine_run, exe, "ComPortPty*", "VELK_TEST_COM", range(100, 121), serve)


if __name__ == "__main__":
    sys.exit(main())
