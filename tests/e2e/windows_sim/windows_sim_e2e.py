#!/usr/bin/env python3
"""End-to-end cases of tavro-sim.exe, the simulator as a Windows program,
under Wine on a null-modem pair of COM ports: the technician's tool and a
VBScript sale through the automation server on one end, the simulator on
the other. Each case checks what the client saw, what reached the register
(the frame record), what it printed (the tape, and the same lines on its
console in the console's code page) and what its control pipe answers.

usage: windows_sim_e2e.py --wine-run W --prefix P --sim-exe EXE --cli EXE
                          --server DLL --examples DIR --regsvr32 EXE --cscript EXE
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from nullmodem import NullModem, WindowsSimulator, windows_path  # noqa: E402
from simharness import (add_registration_options, Failures, oem, run_windows, server_registration,  # noqa: E402
                        steps_of)

OK_TEXT = "Операция выполнена успешно."
SALES_RECEIPT = ["begin", "sale", "Молоко", "1", "350", "2", "sale", "Хлеб", "2", "4500", "1.5",
                 "comment", "Спасибо за покупку", "pay", "3", "20000"]


def check_cli_sale(f, args, pair, sim):
    name = "cli sale"
    rc, out, err = run_windows(args.wine_run, args.cli, ["--port", pair.pos_port] + SALES_RECEIPT)
    f.check(name, rc == 0, "exit code %s\n%s%s" % (rc, out, err))
    frames = sim.frames()
    items = [fr for fr in frames if fr.cmd == 0x12]
    f.check(name, len(items) == 2 and oem("Молоко") in items[0].data and oem("Хлеб") in items[1].data,
            "item requests %s" % items)
    f.check(name, any(fr.cmd == 0x0B and oem("Спасибо за покупку") in fr.data for fr in frames),
            "no comment request in %s" % frames)
    f.check(name, any(fr.cmd == 0x14 and fr.data == bytes([3]) + (20000).to_bytes(4, "little") + b"\x00"
                      for fr in frames), "no cash payment of 200.00 in %s" % frames)
    f.check(name, all(fr.valid and fr.error == 0 and fr.fields.get("baud") == "9600" for fr in frames),
            "a request was damaged or refused: %s" % frames)
    tape = sim.tape()
    for text in ("Молоко", "Хлеб", "Спасибо за покупку", "ИТОГО", "200.00", "СДАЧА", "125.50"):
        f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))
    # The console shows the same tape, read back from code page 866.
    console = sim.console().replace("\r\n", "\n")
    missing = [line for line in tape.splitlines() if line.strip() and line not in console]
    f.check(name, not missing, "console lacks tape lines %s:\n%s" % (missing, console))
    rc, answer = sim.ask("state")
    f.check(name, rc == 0 and "cash=7450" in answer.split() and "receipt=none" in answer.split(),
            "state after the sale: %s %s" % (rc, answer))


def check_control(f, args, pair, sim):
    name = "control pipe"
    rc, answer = sim.ask("set paper=out")
    f.check(name, (rc, answer) == (0, "ok"), "set paper=out: %s %r" % (rc, answer))
    before = len(sim.frames())
    rc, out, err = run_windows(args.wine_run, args.cli, ["--port", pair.pos_port, "feed"])
    f.check(name, rc == 1 and "бумаг" in (out + err).lower(), "feed without paper: %s\n%s%s" % (rc, out, err))
    feeds = [fr for fr in sim.frames()[before:] if fr.cmd == 0x0E]
    f.check(name, len(feeds) == 1 and feeds[0].error == 2, "feed requests %s" % feeds)
    rc, answer = sim.ask("set paper=ok")
    f.check(name, rc == 0, "set paper=ok: %s %r" % (rc, answer))
    rc, answer = sim.ask("fault error=21 cmd=0x0E")
    f.check(name, rc == 0 and answer.startswith("ok armed"), "fault: %s %r" % (rc, answer))
    rc, out, err = run_windows(args.wine_run, args.cli, ["--port", pair.pos_port, "feed"])
    f.check(name, rc == 1, "feed with an armed refusal: %s\n%s%s" % (rc, out, err))
    rc, answer = sim.ask("launch rockets")
    f.check(name, rc == 1 and answer.startswith("error: unknown command"), "unknown: %s %r" % (rc, answer))
    # Twenty at once: each client gets an instance of the pipe of its own,
    # and one that finds them all taken waits for the next.
    answers = [None] * 20

    def ask(i):
        answers[i] = sim.ask("ping")

    threads = [threading.Thread(target=ask, args=(i,)) for i in range(len(answers))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    f.check(name, all(a == (0, "ok") for a in answers),
            "twenty parallel --ask: %s" % [a for a in answers if a != (0, "ok")])


def check_vbscript_sale(f, args, pair, sim):
    name = "sale.vbs"
    before = len(sim.frames())
    rc, out, err = run_windows(args.wine_run, args.cscript,
                               ["//nologo", windows_path(os.path.join(args.examples, "sale.vbs")),
                                pair.pos_port], timeout=120)
    expected = [
        ("Open", 0, OK_TEXT), ("BeginReceipt", 0, OK_TEXT), ("PrintRecItem", 0, OK_TEXT),
        ("PrintRecItem", 0, OK_TEXT), ("Payment", 0, OK_TEXT), ("SalesRecOpened", 0, ""),
        ("CashOut", 20, "Недостаточно денег в денежном ящике."), ("CashSum", 25620, ""),
        ("Close", 0, OK_TEXT),
    ]
    f.check(name, steps_of(out) == expected, "script printed\n%s%s\nexpected %s" % (out, err, expected))
    frames = sim.frames()[before:]
    items = [fr for fr in frames if fr.cmd == 0x12]
    f.check(name, len(items) == 2 and oem("Хлеб") in items[0].data and oem("Молоко") in items[1].data,
            "item requests %s" % items)
    cash_out = [fr for fr in frames if fr.cmd == 0x18]
    f.check(name, len(cash_out) == 1 and cash_out[0].error == 35, "cash out requests %s" % cash_out)
    tape = sim.tape()
    for text in ("181.70", "18.30"):
        f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))


def check_quit(f, sim):
    name = "quit"
    rc, answer = sim.ask("quit")
    f.check(name, (rc, answer) == (0, "ok"), "quit: %s %r" % (rc, answer))
    code = sim.wait()
    f.check(name, code == 0, "exit code after quit: %s" % code)
    f.check(name, "tavro-sim: stopped" in sim.console(), "console:\n" + sim.console())


def check_usage(f, args, pair, running):
    name = "usage"
    cases = [
        ([], 2, "--port"),
        (["--port", "250"], 2, "COM250"),
        (["--port", "0"], 2, "--port"),
        (["--port", str(pair.sim_port), "--baud", "14400"], 2, "14400"),
        (["--ask", "tavro-sim-test-nobody", "state"], 2, "no simulator"),
    ]
    if running is not None:
        # A second simulator may not take over the control pipe of a running one.
        cases.append((["--port", str(pair.pos_port), "--control", running.pipe], 2, "in use"))
    for argv, code, text in cases:
        rc, out, err = run_windows(args.wine_run, args.sim_exe, argv, timeout=30)
        f.check(name, rc == code and text in out + err,
                "%s: exit %s, expected %s with %r:\n%s%s" % (argv, rc, code, text, out, err))
    rc, out, _ = run_windows(args.wine_run, args.sim_exe, ["--help"])
    f.check(name, rc == 0 and "--port N" in out and "--ask NAME" in out and "--link" not in out,
            "help: %s\n%s" % (rc, out))


def check_power_cut(f, args, pair):
    """tavro-sim.exe with --state: a power cut at the payment stops it
    unanswered with the receipt closed in its memory; started again it
    carries on from there; a damaged state file is refused."""
    name = "power cut and state"
    state_dir = tempfile.mkdtemp(prefix="tavro-winsim-state-")
    state = os.path.join(state_dir, "state.txt")
    try:
        with WindowsSimulator(args.wine_run, args.sim_exe, pair.sim_port,
                              extra_args=["--state", windows_path(state)]) as sim:
            rc, answer = sim.ask("powercut cmd=0x14")
            f.check(name, rc == 0, "powercut: %s %r" % (rc, answer))
            rc, out, err = run_windows(args.wine_run, args.cli, ["--port", pair.pos_port] + SALES_RECEIPT)
            f.check(name, rc != 0, "the sale through a power cut reads as done:\n%s%s" % (out, err))
            code = sim.wait(30)
            f.check(name, code == 3 and "power cut" in sim.console(), "exit %s:\n%s" % (code, sim.console()))
        with WindowsSimulator(args.wine_run, args.sim_exe, pair.sim_port,
                              extra_args=["--state", windows_path(state)]) as sim:
            rc, answer = sim.ask("state")
            words = answer.split()
            f.check(name, "sales_number=1" in words and "receipt=none" in words and "cash=7450" in words,
                    "state after the restart: %s %r" % (rc, answer))
        with open(state, "r+b") as damaged:
            damaged.seek(40)
            damaged.write(b"#")
        rc, out, err = run_windows(args.wine_run, args.sim_exe,
                                   ["--port", str(pair.sim_port), "--state", windows_path(state)], timeout=30)
        f.check(name, rc == 2 and "is damaged" in out + err, "a damaged state file: %s\n%s%s" % (rc, out, err))
    finally:
        shutil.rmtree(state_dir, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "prefix", "sim-exe", "cli", "server", "examples", "cscript"):
        parser.add_argument("--" + option, required=True)
    add_registration_options(parser)
    args = parser.parse_args()
    f = Failures()
    # The server is registered first, before anything else runs in the prefix.
    with server_registration(f, args) as registered:
        with NullModem(args.prefix) as pair:
            with WindowsSimulator(args.wine_run, args.sim_exe, pair.sim_port) as sim:
                check_cli_sale(f, args, pair, sim)
                check_control(f, args, pair, sim)
                if registered:
                    check_vbscript_sale(f, args, pair, sim)
                check_usage(f, args, pair, sim)
                check_quit(f, sim)
            check_power_cut(f, args, pair)
    return f.exit_code("Windows simulator end-to-end")


if __name__ == "__main__":
    sys.exit(main())
