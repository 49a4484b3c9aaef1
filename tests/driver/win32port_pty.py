#!/usr/bin/env python3
"""Runs the Win32-port cases of driver_test against a pty.

Wine cannot make a pty pair itself, so this wrapper opens one, links the
slave into the prefix as COMn (a free n in 121..140), and runs
`driver_test --gtest_filter=DriverWin32PortPty*` with the number in
DRIVER_TEST_COM. The master side plays a small register:
  - Feed (0x0E) is answered with the request frame, exactly as it arrived
    on the line, as its data;
  - OpenDrawer (0x1D) is answered, and then three stray bytes follow, which
    the purge before the next request must drop;
  - PrintVersion (0x20) is never answered;
  - every other command gets an empty answer.
The link is removed afterwards, whatever happens.

usage: win32port_pty.py PREFIX WINE_RUN DRIVER_TEST_EXE
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from pty_port import run_gtest_on_pty  # noqa: E402

DLE, STX, ETX, ACK = 0x10, 0x02, 0x03, 0x06


def stuff(body):
    out = bytearray()
    for b in body:
        out.append(b)
        if b == DLE:
            out.append(b)
    return out


def answer(sequence, command, data=b""):
    body = bytes([sequence, command, 0, 0, 0]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return bytes([ACK, DLE, STX]) + stuff(body + bytes([checksum])) + bytes([DLE, ETX])


def take_frame(buf):
    """Returns (raw frame, unstuffed body, rest) or None while incomplete."""
    start = buf.find(bytes([DLE, STX]))
    if start < 0:
        return None
    body = bytearray()
    i = start + 2
    while i + 1 < len(buf):
        b = buf[i]
        if b == DLE:
            if buf[i + 1] == DLE:
                body.append(DLE)
                i += 2
                continue
            if buf[i + 1] == ETX:
                return bytes(buf[start:i + 2]), bytes(body), buf[i + 2:]
            return bytes(buf[start:i + 2]), b"", buf[i + 2:]  # broken: dropped
        body.append(b)
        i += 1
    return None


def serve(master, stop):
    buf = b""
    while not stop.is_set():
        try:
            data = os.read(master, 256)
        except OSError:
            return
        if not data:
            return
        buf += data
        while True:
            taken = take_frame(buf)
            if taken is None:
                break
            raw, body, buf = taken
            if len(body) < 3 or sum(body) & 0xFF:
                continue
            sequence, command = body[0], body[1]
            if command == 0x20:
                continue
            if command == 0x0E:
                reply = answer(sequence, command, raw)
            elif command == 0x1D:
                reply = answer(sequence, command) + bytes([0x15, 0x16, 0x41])
            else:
                reply = answer(sequence, command)
            try:
                os.write(master, reply)
            except OSError:
                return


def main():
    prefix, wine_run, exe = sys.argv[1:4]
    return run_gtest_on_pty(prefix, wine_run, exe, "DriverWin32PortPty*", "DRIVER_TEST_COM", range(121, 141), serve)


if __name__ == "__main__":
    sys.exit(main())
