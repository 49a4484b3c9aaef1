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
import subprocess
import sys
import threading
import tty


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
    dosdevices = os.path.join(prefix, "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)
    master, slave = os.openpty()
    tty.setraw(slave)
    link = None
    for n in range(100, 121):
        candidate = os.path.join(dosdevices, "com%d" % n)
        if os.path.lexists(candidate):
            continue
        try:
            os.symlink(os.ttyname(slave), candidate)
        except FileExistsError:
            continue
        link, number = candidate, n
        break
    if link is None:
        print("no free COM number in 100..120 under", dosdevices, file=sys.stderr)
        return 1
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(master, stop), daemon=True)
    server.start()
    try:
        env = dict(os.environ, VELK_TEST_COM=str(number))
        return subprocess.call([wine_run, exe, "--gtest_filter=ComPortPty*", "--gtest_brief=1"],
                               env=env, timeout=240)
    finally:
        stop.set()
        os.unlink(link)
        os.close(slave)
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
