#!/usr/bin/env python3
"""End-to-end cases of till safety with a real client: VBScript under
cscript drives VUDAdaza.FiscalPrinter (registered with regsvr32) against
the register simulator. With the paper out, cash in, cash out and the Z
report are refused by the register with an error byte and a status bit
together, and the client must see them fail while the register's cash and
Z-report counter stay where they were; with paper, the same calls succeed.
A payment on a receipt without a line is refused and reported; numbers the
register would receive altered are refused before anything is sent, a tax
rate outside the register's 16-bit field too, whose table stays unsaved.

usage: till_safety_e2e.py --wine-run W --sim S --prefix P --server DLL
                          --regsvr32 EXE --cscript EXE
"""
import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (add_registration_options, Failures, run_windows, server_registration,  # noqa: E402
                        Simulator, steps_of, windows_path)

OK_TEXT = "Операция выполнена успешно."
PAPER_OUT = "В фискальном регистраторе закончилась бумага."
BAD_PARAM = "Недопустимое значение параметра функции."
NOT_OPENED = "Чек не открыт."
START_CASH = 300000

PREAMBLE = """\
Option Explicit
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
Sub Report(name)
    WScript.Echo name & ": " & p.ErrorCode & " " & p.ErrorMessage
End Sub
p.Open {port}
Report "Open"
"""

CASH_AND_Z_VBS = PREAMBLE + """\
p.CashIn 5000
Report "CashIn"
p.CashOut 1000
Report "CashOut"
p.PrintZReport 0
Report "PrintZReport"
p.Close
"""

RECEIPT_VBS = PREAMBLE + """\
p.BeginReceipt
Report "BeginReceipt"
p.Payment 3, 100
Report "PaymentWithoutLine"
WScript.Echo "SalesRecOpened: " & CLng(p.SalesRecOpened)
p.BeginReceipt
Report "BeginAgain"
p.PrintRecItem "Сыр", 1, 100, False, -1, 1
Report "CountMinusOne"
p.PrintRecItem "Сыр", 257, 100, False, 1, 1
Report "TaxGroup257"
p.PrintRecItem "Сыр", 1, 100, False, 1, 1
Report "PrintRecItem"
p.PrintDiscount "Скидка", 1, -50
Report "NegativeDiscount"
p.Payment 3, True
Report "PaymentOfTrue"
p.Payment 7, 100
Report "PaymentType7"
p.Payment 3, 0
Report "Payment"
p.Time = "abc"
Report "TimeAbc"
p.PrintZReportByDate "01011999", "01012000", 0
Report "DateReport1999"
p.Close
"""

TAXES_VBS = PREAMBLE + """\
Dim t
Set t = p.Taxes
Report "Taxes"
t.SetTax 1, 70000
t.Save 0
Report "Save70000"
WScript.Echo "Kept: " & t.Rates(1) & " " & CLng(t.Modified)
t.SetTax 1, -1
t.Save 0
Report "SaveMinusOne"
t.SetTax 1, 1200
t.Save 0
Report "Save1200"
Set t = Nothing
WScript.Echo "Read: " & p.Taxes.Rates(1)
p.Close
"""


class Client:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir

    def run(self, exe, arguments):
        return run_windows(self.args.wine_run, exe, arguments, timeout=120)

    def script(self, name, text, port):
        path = os.path.join(self.workdir, name)
        with open(path, "wb") as out:
            # cscript reads scripts in the ANSI code page only.
            out.write(text.format(port=port).encode("cp1251"))
        return self.run(self.args.cscript, ["//nologo", windows_path(path)])


def check_cash_and_z(f, client, paper):
    name = "cash and Z report, paper " + paper
    with Simulator(client.args.sim, client.args.prefix, extra_args=["--cash", str(START_CASH)]) as sim:
        sim.set("paper", paper)
        before = sim.state()
        rc, out, err = client.script("cash.vbs", CASH_AND_Z_VBS, sim.port)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        if paper == "out":
            expected = [("Open", 0, OK_TEXT), ("CashIn", 13, PAPER_OUT), ("CashOut", 13, PAPER_OUT),
                        ("PrintZReport", 13, PAPER_OUT)]
        else:
            expected = [("Open", 0, OK_TEXT), ("CashIn", 0, OK_TEXT), ("CashOut", 0, OK_TEXT),
                        ("PrintZReport", 0, OK_TEXT)]
        f.check(name, steps_of(out) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        for cmd, error in ((0x10, 2 if paper == "out" else 0), (0x18, 2 if paper == "out" else 0),
                           (0x0D, 2 if paper == "out" else 0)):
            sent = [fr for fr in frames if fr.cmd == cmd]
            f.check(name, len(sent) == 1 and sent[0].error == error,
                    "requests %02x %s, expected one answered with error %d" % (cmd, sent, error))
        # The evidence is read before each and, on the ambiguous answer only,
        # after it.
        sums = sum(1 for fr in frames if fr.cmd == 0x21)
        counters = sum(1 for fr in frames if fr.cmd == 0x1C)
        want = (4, 2) if paper == "out" else (2, 1)
        f.check(name, (sums, counters) == want,
                "%d cash sum and %d counter reads, expected %s" % (sums, counters, want))
        state = sim.state()
        if paper == "out":
            for key in ("cash", "z_next", "cash_in", "cash_out"):
                f.check(name, state.get(key) == before.get(key),
                        "state %s=%r moved from %r" % (key, state.get(key), before.get(key)))
        else:
            f.check(name, state.get("cash") == str(START_CASH + 4000), "state cash=%r" % state.get("cash"))
            f.check(name, int(state.get("z_next", 0)) == int(before.get("z_next", 0)) + 1,
                    "z_next %r after %r" % (state.get("z_next"), before.get("z_next")))


def check_receipt(f, client):
    name = "payments and bad values"
    with Simulator(client.args.sim, client.args.prefix) as sim:
        rc, out, err = client.script("receipt.vbs", RECEIPT_VBS, sim.port)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [
            ("Open", 0, OK_TEXT), ("BeginReceipt", 0, OK_TEXT), ("PaymentWithoutLine", 24, NOT_OPENED),
            ("SalesRecOpened", 0, ""), ("BeginAgain", 0, OK_TEXT), ("CountMinusOne", 10, BAD_PARAM),
            ("TaxGroup257", 10, BAD_PARAM), ("PrintRecItem", 0, OK_TEXT), ("NegativeDiscount", 10, BAD_PARAM),
            ("PaymentOfTrue", 10, BAD_PARAM), ("PaymentType7", 10, BAD_PARAM), ("Payment", 0, OK_TEXT),
            ("TimeAbc", 10, BAD_PARAM), ("DateReport1999", 10, BAD_PARAM),
        ]
        f.check(name, steps_of(out) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        payments = [fr for fr in frames if fr.cmd == 0x14]
        f.check(name, [(fr.data, fr.error) for fr in payments] ==
                [(bytes([3]) + (100).to_bytes(4, "little") + b"\x00", 39),
                 (bytes([3, 0, 0, 0, 0x80, 0]), 0)], "payments %s" % payments)
        items = [fr for fr in frames if fr.cmd == 0x12]
        f.check(name, len(items) == 1 and items[0].data[:4] == b"\x01\x00\x00\x00", "item requests %s" % items)
        for cmd in (0x04, 0x1A, 0x11):
            f.check(name, all(fr.cmd != cmd for fr in frames), "request %02x reached the register" % cmd)
        state = sim.state()
        for key, value in (("receipt", "none"), ("sales", "0,100,0,0,0,0")):
            f.check(name, state.get(key) == value, "state %s=%r, expected %r" % (key, state.get(key), value))


def check_taxes(f, client):
    name = "tax rates outside the field"
    with Simulator(client.args.sim, client.args.prefix) as sim:
        rc, out, err = client.script("taxes.vbs", TAXES_VBS, sim.port)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [
            ("Open", 0, OK_TEXT), ("Taxes", 0, OK_TEXT), ("Save70000", 10, BAD_PARAM), ("Kept", 70000, "-1"),
            ("SaveMinusOne", 10, BAD_PARAM), ("Save1200", 0, OK_TEXT), ("Read", 1200, ""),
        ]
        f.check(name, steps_of(out) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        # Only the mended table reached the register.
        tables = [fr for fr in sim.frames() if fr.cmd == 0x19]
        f.check(name, len(tables) == 1 and tables[0].error == 0 and tables[0].data[5:7] == (1200).to_bytes(2, "little"),
                "tax table requests %s" % tables)


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "server", "cscript"):
        parser.add_argument("--" + option, required=True)
    add_registration_options(parser)
    args = parser.parse_args()
    f = Failures()
    workdir = tempfile.mkdtemp(prefix="tavro-till-safety-")
    client = Client(args, workdir)
    try:
        with server_registration(f, args):
            check_cash_and_z(f, client, "out")
            check_cash_and_z(f, client, "ok")
            check_receipt(f, client)
            check_taxes(f, client)
    finally:
        for entry in os.listdir(workdir):
            os.unlink(os.path.join(workdir, entry))
        os.rmdir(workdir)
    return f.exit_code("till safety")


if __name__ == "__main__":
    sys.exit(main())
