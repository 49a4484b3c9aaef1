#!/usr/bin/env python3
"""End-to-end cases of the examples a POS developer starts from, run under
Wine against the register simulator with the server registered by regsvr32:
the early-bound C++ program (built against the header widl writes from the
type library) sells a receipt and meets a refusal; the recovery script
sells one receipt through faults injected on the line and must never print
the sale twice. Each case checks what the client printed, what reached the
register (frames) and what it did (state and paper tape).

usage: examples_e2e.py --wine-run W --sim S --prefix P --server DLL
                       --early-bound EXE --examples DIR --regsvr32 EXE --cscript EXE
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (add_registration_options, Failures, oem, run_windows, server_registration,  # noqa: E402
                        Simulator, steps_of, windows_path)

OK_TEXT = "Операция выполнена успешно."
# The day registers of one sale of recovery.vbs: 2 x 45.90 + 89.90 - 9.90.
ONE_SALE = "17180,0,0,0,0,0"
LINE_ERRORS = (5, 6, 7)


def check_early_bound(f, args):
    name = "early-bound C++"
    with Simulator(args.sim, args.prefix) as sim:
        rc, out, err = run_windows(args.wine_run, args.early_bound, [sim.port], timeout=120)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        # 2 x 45.90 in group 0; 0.755 x 520.00 = 392.60 in group 1, less 10 %.
        expected = [
            ("Open", 0, OK_TEXT), ("BeginReceipt", 0, OK_TEXT), ("PrintRecItem", 0, OK_TEXT),
            ("PrintRecItem", 0, OK_TEXT), ("PrintDiscountEx", 0, OK_TEXT), ("Payment", 0, OK_TEXT),
            ("SalesRecOpened", 0, ""), ("DayRegisters", 0, OK_TEXT), ("Total", 44514, ""),
            ("Sales(0)", 9180, ""), ("Sales(1)", 35334, ""), ("CashOutFailedMacro", 0, ""),
            ("CashOut", 20, "Недостаточно денег в денежном ящике."), ("CashSum", 0, OK_TEXT),
            ("Cash", 44514, ""), ("Close", 0, OK_TEXT),
        ]
        f.check(name, steps_of(out) == expected, "program printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        items = [fr for fr in frames if fr.cmd == 0x12]
        f.check(name, len(items) == 2, "item requests %s" % items)
        if len(items) == 2:
            # Whole units: quantity 2, 0 decimals; weighed: 755 thousandths.
            f.check(name, items[0].data[:4] == bytes([2, 0, 0, 0]) and oem("Хлеб") in items[0].data,
                    "bread line %s" % items[0])
            f.check(name, items[1].data[:4] == bytes([0xF3, 0x02, 0x00, 3]) and items[1].data[8] == 0x81,
                    "cheese line (755 with 3 decimals, group 1) %s" % items[1])
        discounts = [fr for fr in frames if fr.cmd == 0x23]
        f.check(name, len(discounts) == 1 and discounts[0].data[:5] == bytes([0]) + (0x80000000 | 1000).to_bytes(4, "little"),
                "discount request (relative on the item, 10.00 %%) %s" % discounts)
        f.check(name, all(fr.valid for fr in frames), "an invalid frame reached the register: %s" % frames)
        tape = sim.tape()
        for text in ("Хлеб", "Сыр весовой", "0.755", "СДАЧА", "54.86"):
            f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))
        state = sim.state()
        f.check(name, state.get("receipt") == "none" and state.get("cash") == "44514",
                "state %s" % state)


# Faults on the line in the middle of a receipt, and what the recovery
# script must make of them: (name, faults armed before it runs, the steps
# that must fail with their codes, attempts made, receipts cancelled).
RECOVERY_CASES = (
    ("no fault", [], [], 1, 0),
    # The register prints the first line, its answer is cut: the script
    # cannot know the line is on paper, so the receipt is cancelled and sold
    # again.
    ("answer to an item lost", ["truncated cmd=0x12"], [("PrintRecItem", 5)], 2, 1),
    # The payment never reaches the register: after the time-out the
    # receipt is still open; cancelled and sold again.
    ("payment unanswered", ["silence cmd=0x14"], [("Payment", 7)], 2, 1),
    # The register closes the receipt and its answer comes too late: the
    # status read after it, asked again past the late answer, finds the
    # receipt closed, and the payment reads as done.
    ("payment answered late", ["delay=4000 cmd=0x14"], [], 1, 0),
    # The payment's answer is cut but the register closed the receipt: the
    # object learns that from the status and reports the payment done.
    ("answer to the payment lost", ["truncated cmd=0x14"], [], 1, 0),
)


def check_recovery(f, args, case):
    name, faults, failures, attempts, cancels = case
    name = "recovery.vbs: " + name
    with Simulator(args.sim, args.prefix) as sim:
        for fault in faults:
            sim.fault(fault)
        rc, out, err = run_windows(args.wine_run, args.cscript,
                                   ["//nologo", windows_path(os.path.join(args.examples, "recovery.vbs")),
                                    sim.port], timeout=180)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        steps = steps_of(out)
        f.check(name, ("Sold", -1, "") in steps, "not sold:\n%s" % out)
        failed = [(step, code) for step, code, _ in steps
                  if code != 0 and step not in ("Attempt", "Sold")]
        f.check(name, failed == failures, "failed steps %s, expected %s:\n%s" % (failed, failures, out))
        made = [code for step, code, _ in steps if step == "Attempt"]
        f.check(name, made == list(range(1, attempts + 1)), "attempts %s, expected %d:\n%s" % (made, attempts, out))
        # Printed once: one sale of 2 x 45.90 + 89.90 - 9.90 in the day, one
        # receipt number used, every other receipt cancelled on paper.
        state = sim.state()
        f.check(name, state.get("sales") == ONE_SALE and state.get("receipt") == "none",
                "state %s" % state)
        tape = sim.tape()
        f.check(name, tape.count("ЧЕК ПРОДАЖИ") - tape.count("ЧЕК АННУЛИРОВАН") == 1,
                "the tape does not show exactly one sale:\n%s" % tape)
        f.check(name, tape.count("ЧЕК АННУЛИРОВАН") == cancels,
                "%d cancellation(s) expected:\n%s" % (cancels, tape))


# Paper runs out at one step of a receipt: the step is refused with 13 and
# nothing of it is printed, and after new paper the guide's rule (repeat the
# refused call while the receipt is open, sell again from BeginReceipt when
# the first line was refused) ends in exactly one sale. (step, whether the
# object still has the receipt open after the refusal.)
PAPER_STEPS = (("item", False), ("item2", True), ("discount", True), ("comment", True),
               ("payment", True))


def check_paper_out_at(f, args, step, still_open):
    name = "paper out at " + step
    folder = tempfile.mkdtemp(prefix="tavro-paper-")
    try:
        with Simulator(args.sim, args.prefix) as sim:
            result = {}
            client = threading.Thread(target=lambda: result.update(run=run_windows(
                args.wine_run, args.cscript,
                ["//nologo", windows_path(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "paper_client.js")),
                 sim.port, windows_path(folder), step], timeout=180)))
            client.start()
            # The client says where it stands by files in the folder.
            def wait_for(marker):
                deadline = time.time() + 120
                path = os.path.join(folder, marker)
                while not os.path.exists(path) and time.time() < deadline and client.is_alive():
                    time.sleep(0.05)
            wait_for("out.ready")
            sim.set("paper", "out")
            open(os.path.join(folder, "out.done"), "w").close()
            wait_for("in.ready")
            sim.set("paper", "ok")
            open(os.path.join(folder, "in.done"), "w").close()
            client.join(200)
            rc, out, err = result.get("run", (None, "", "client did not finish"))
            f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
            steps = steps_of(out)
            f.check(name, ("refused(%s)" % step, 13) in [(s, c) for s, c, _ in steps],
                    "the step was not refused for paper:\n%s" % out)
            opened = [c for s, c, _ in steps if s == "SalesRecOpened"]
            f.check(name, opened == [-1 if still_open else 0, 0],
                    "SalesRecOpened after the refusal and at the end %s:\n%s" % (opened, out))
            failed = [(s, c) for s, c, _ in steps if c not in (0, -1) and not s.startswith("refused")]
            f.check(name, failed == [], "failed steps %s:\n%s" % (failed, out))
            # One sale of 2 x 45.90 + 89.90 less 5.00, no receipt cancelled.
            state = sim.state()
            f.check(name, state.get("sales") == "17670,0,0,0,0,0" and state.get("receipt") == "none",
                    "state %s" % state)
            tape = sim.tape()
            f.check(name, tape.count("ЧЕК ПРОДАЖИ") == 1 and "ЧЕК АННУЛИРОВАН" not in tape and
                    tape.count("Bread") == 1 and tape.count("Milk") == 1,
                    "the tape does not show exactly one whole sale:\n%s" % tape)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
def run_script(args, script, port, timeout=180):
    """Runs a client script to its end; (exit code, its output)."""
    rc, out, err = run_windows(args.wine_run, args.cscript, ["//nologo", windows_path(script), port],
                               timeout=timeout)
    return rc, out + err


def recovery_script(args):
    return os.path.join(args.examples, "recovery.vbs")


def zreport_script():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "zreport.vbs")


def failed_steps(out):
    return [(step, code) for step, code, _ in steps_of(out) if code != 0 and step not in ("Attempt", "Sold")]


def sales_on_tape(tape):
    return tape.count("ЧЕК ПРОДАЖИ") - tape.count("ЧЕК АННУЛИРОВАН")


# A power cut at each step of the receipt: the register carries the request
# out and goes dark before it answers; switched on again, it starts from its
# memory. (name, the request cut, the step that fails, attempts, receipts
# cancelled.) A line or discount on paper of a receipt left open is
# cancelled when the script opens the port again, and sold again; a payment
# carried out closed the receipt, which the number of the last receipt shows.
POWER_CUTS = (
    ("power cut at the first item", 0x12, "PrintRecItem", 2, 1),
    ("power cut at the discount", 0x23, "PrintDiscountEx", 2, 1),
    ("power cut at the payment", 0x14, "Payment", 1, 0),
)


def check_power_cut(f, args, case):
    name, cmd, step, attempts, cancels = case
    name = "recovery.vbs: " + name
    with Simulator(args.sim, args.prefix, state=True) as sim:
        sim.control("powercut cmd=0x%02x" % cmd)
        out_path = os.path.join(sim.dir, "client.txt")
        with open(out_path, "wb") as out_file:
            client = subprocess.Popen([args.wine_run, args.cscript, "//nologo",
                                       windows_path(recovery_script(args)), str(sim.port)],
                                      stdin=subprocess.DEVNULL, stdout=out_file,
                                      stderr=subprocess.STDOUT, start_new_session=True)
        try:
            code = sim.wait_exit(60)
            f.check(name, code == 3, "the simulator did not stop at the power cut (%s):\n%s" % (code, sim.log()))
            if code is not None:
                sim.restart()
            client.wait(180)
        except subprocess.TimeoutExpired:
            os.killpg(client.pid, signal.SIGKILL)
            client.wait()
        with open(out_path, "rb") as out_file:
            out = out_file.read().decode("cp866", "replace")
        steps = steps_of(out)
        f.check(name, ("Sold", -1, "") in steps, "not sold:\n%s" % out)
        failed = failed_steps(out)
        # The register went silent: no answer (7); the port's first use
        # after that may fail too before it is opened again.
        f.check(name, failed[:1] == [(step, 7)] and all(code in LINE_ERRORS + (2, 4) for _, code in failed[1:]),
                "failed steps %s, expected %s with 7 first:\n%s" % (failed, step, out))
        made = [code for step_name, code, _ in steps if step_name == "Attempt"]
        f.check(name, made == list(range(1, attempts + 1)), "attempts %s, expected %d:\n%s" % (made, attempts, out))
        cut = [fr for fr in sim.frames() if "powercut" in fr.fields.get("fault", "")]
        f.check(name, len(cut) == 1 and cut[0].cmd == cmd and not cut[0].answer,
                "the cut request in the record: %s" % cut)
        state = sim.state()
        f.check(name, state.get("sales") == ONE_SALE and state.get("receipt") == "none"
                and state.get("sales_number") == "1", "state %s" % state)
        tape = sim.tape()
        f.check(name, sales_on_tape(tape) == 1, "the tape does not show exactly one sale:\n%s" % tape)
        f.check(name, tape.count("ЧЕК АННУЛИРОВАН") == cancels, "%d cancellation(s) expected:\n%s" % (cancels, tape))


def check_paper_out(f, args):
    """Paper out at the second item: a refusal, not a line fault. The script
    cancels the receipt and stops; with new paper it sells once."""
    name = "recovery.vbs: paper out at the second item"
    with Simulator(args.sim, args.prefix) as sim:
        sim.fault("error=2 status=0x02 cmd=0x12 skip=1")
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", 0, "") in steps_of(out) and failed_steps(out) == [("PrintRecItem", 13)],
                "first run:\n%s" % out)
        f.check(name, sales_on_tape(sim.tape()) == 0 and sim.tape().count("ЧЕК АННУЛИРОВАН") == 1,
                "after the refusal:\n%s" % sim.tape())
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", -1, "") in steps_of(out) and not failed_steps(out), "with new paper:\n%s" % out)
        tape = sim.tape()
        f.check(name, sales_on_tape(tape) == 1 and sim.state().get("sales") == ONE_SALE,
                "the tape does not show exactly one sale:\n%s" % tape)


def check_session_limit(f, args):
    """The 24 hours run out mid-day: the next sale is refused (the register's
    error 41 beside status bit 0x20: 25, a Z report first), no receipt is
    opened, and after the Z report the register sells again."""
    name = "recovery.vbs: 24 hours reached mid-day"
    with Simulator(args.sim, args.prefix, state=True) as sim:
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", -1, "") in steps_of(out), "the day's first sale:\n%s" % out)
        sim.control("set clock=+25")
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", 0, "") in steps_of(out) and failed_steps(out) == [("PrintRecItem", 25)],
                "after 24 hours:\n%s" % out)
        f.check(name, sales_on_tape(sim.tape()) == 1 and sim.tape().count("ЧЕК АННУЛИРОВАН") == 0,
                "a refused sale on the tape:\n%s" % sim.tape())
        rc, out = run_script(args, zreport_script(), sim.port)
        f.check(name, ("PrintZReport", 0, OK_TEXT) in steps_of(out), "Z report:\n%s" % out)
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", -1, "") in steps_of(out) and not failed_steps(out), "after the Z report:\n%s" % out)
        tape = sim.tape()
        state = sim.state()
        f.check(name, sales_on_tape(tape) == 2 and state.get("sales") == ONE_SALE
                and state.get("sales_number") == "2" and state.get("z_next") == "2",
                "two sales, each once, one before the Z report: %s\n%s" % (state, tape))


def check_fiscal_memory_full(f, args):
    """Room for one Z report, taken: the day sells, its Z report is refused
    with 15 and nothing printed, and the number of the last report stays."""
    name = "recovery.vbs: fiscal memory full at the Z report"
    with Simulator(args.sim, args.prefix, extra_args=["--fiscal-memory", "1"]) as sim:
        rc, out = run_script(args, zreport_script(), sim.port)
        f.check(name, ("PrintZReport", 0, OK_TEXT) in steps_of(out) and ("ZReportNumber", 1, "") in steps_of(out),
                "the Z report that fills it:\n%s" % out)
        rc, out = run_script(args, recovery_script(args), sim.port)
        f.check(name, ("Sold", -1, "") in steps_of(out) and not failed_steps(out), "the sale:\n%s" % out)
        rc, out = run_script(args, zreport_script(), sim.port)
        f.check(name, ("PrintZReport", 15, "Нет места в фискальной памяти регистратора.") in steps_of(out)
                and ("ZReportNumber", 1, "") in steps_of(out), "the Z report refused:\n%s" % out)
        tape = sim.tape()
        f.check(name, sales_on_tape(tape) == 1 and tape.count("Z-ОТЧЕТ №") == 1
                and sim.state().get("sales") == ONE_SALE,
                "one sale, one Z report, the day still open: %s\n%s" % (sim.state(), tape))


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "server", "early-bound", "examples", "cscript"):
        parser.add_argument("--" + option, required=True)
    add_registration_options(parser)
    args = parser.parse_args()
    f = Failures()
    with server_registration(f, args) as registered:
        if not registered:
            return 1
        check_early_bound(f, args)
        for case in RECOVERY_CASES:
            check_recovery(f, args, case)
        for step, still_open in PAPER_STEPS:
            check_paper_out_at(f, args, step, still_open)
        for case in POWER_CUTS:
            check_power_cut(f, args, case)
        check_paper_out(f, args)
        check_session_limit(f, args)
        check_fiscal_memory_full(f, args)
    return f.exit_code("example end-to-end")


if __name__ == "__main__":
    sys.exit(main())
