#!/usr/bin/env python3
"""End-to-end cases of VUDAdaza.dll at a till whose line and locale are not
the easy ones, from VBScript under cscript against the register simulator:

- the register sends SYN bytes before its ACK while it works: the sale line
  is accepted the first time, so a POS that retries on a failure does not
  print it twice;
- a report is kept alive by a SYN every 10 ms for 11 seconds (more than
  the 1024 bytes of an answer) and succeeds, and the next request is fine;
- the whole sale runs under a Western locale (ANSI code page 1252): the
  firmware version still selects protocol level 1 (five tax groups, names
  of 50 characters), and the Cyrillic item names reach the register in code
  page 866, whole.

The server is registered with regsvr32 for the run and unregistered after.

usage: line_and_locale_e2e.py --wine-run W --sim S --prefix P --server DLL
                              --regsvr32 EXE --cscript EXE
"""
import argparse
import contextlib
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (add_registration_options, Failures, run_windows, server_registration,  # noqa: E402
                        Simulator, steps_of, windows_path)

STEP = re.compile(r"^(\w+): (-?\d+)$")
WESTERN_LOCALE = "en_US.UTF-8"


@contextlib.contextmanager
def locale(name):
    """Windows programs started inside run under this Unix locale (wine-run
    reads TAVRO_LOCALE)."""
    old = os.environ.get("TAVRO_LOCALE")
    os.environ["TAVRO_LOCALE"] = name
    try:
        yield
    finally:
        if old is None:
            del os.environ["TAVRO_LOCALE"]
        else:
            os.environ["TAVRO_LOCALE"] = old


class Tools:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir

    def run(self, exe, arguments, timeout=120):
        return run_windows(self.args.wine_run, exe, arguments, timeout)

    def cscript(self, name, text, *arguments):
        """Writes the script (plain ASCII, so that it reads the same under
        every ANSI code page) and runs it."""
        script = os.path.join(self.workdir, name)
        with open(script, "wb") as out:
            out.write(text.encode("ascii"))
        return self.run(self.args.cscript, ["//nologo", windows_path(script)] + [str(a) for a in arguments])


# A POS that retries a failed line once, as tills do when the register says
# it is busy. The item name arrives as an argument: texts typed into the
# script would depend on its code page.
RETRYING_SALE_VBS = """\
Option Explicit
Dim p, a
Set a = WScript.Arguments
Set p = CreateObject("VUDAdaza.FiscalPrinter")
p.Open CLng(a(0))
WScript.Echo "Open: " & p.ErrorCode
p.BeginReceipt
p.PrintRecItem a(1), 0, 4590, False, 1, 101
WScript.Echo "PrintRecItem: " & p.ErrorCode
If p.Failed Then
    p.PrintRecItem a(1), 0, 4590, False, 1, 101
    WScript.Echo "Retry: " & p.ErrorCode
End If
p.Payment 3, 0
WScript.Echo "Payment: " & p.ErrorCode
p.Close
"""


def check_syn_before_ack(f, tools):
    name = "SYN before the ACK"
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        sim.fault("synlead=5 syn=20 cmd=0x12")
        rc, out, err = tools.cscript("retrying_sale.vbs", RETRYING_SALE_VBS, sim.port, "Хлеб")
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [("Open", 0), ("PrintRecItem", 0), ("Payment", 0)]
        f.check(name, steps_of(out, STEP) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        items = [fr for fr in sim.frames() if fr.cmd == 0x12]
        f.check(name, len(items) == 1 and items[0].fields.get("fault", "").startswith("synlead"),
                "item requests %s" % items)
        tape = sim.tape()
        f.check(name, tape.count("Хлеб") == 1, "the line is on the tape %d times:\n%s" % (tape.count("Хлеб"), tape))
        f.check(name, sim.state().get("receipt") == "none", "receipt left %s" % sim.state().get("receipt"))


REPORT_VBS = """\
Option Explicit
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
p.Open CLng(WScript.Arguments(0))
WScript.Echo "Open: " & p.ErrorCode
p.PrintXReport 0
WScript.Echo "PrintXReport: " & p.ErrorCode
WScript.Echo "CashSum: " & p.CashSum
WScript.Echo "After: " & p.ErrorCode
p.Close
"""


def check_dense_keep_alive(f, tools):
    name = "dense keep-alive"
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        # A SYN every 10 ms for 11 s: some 1100 bytes before the answer frame.
        sim.fault("slow=11000 syn=10 cmd=0x09")
        rc, out, err = tools.cscript("report.vbs", REPORT_VBS, sim.port)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [("Open", 0), ("PrintXReport", 0), ("CashSum", 0), ("After", 0)]
        f.check(name, steps_of(out, STEP) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        reports = [fr for fr in sim.frames() if fr.cmd == 0x09]
        f.check(name, len(reports) == 1 and reports[0].fields.get("executed") == "1",
                "X report requests %s" % reports)


# The sale under a Western locale. The texts to compare come as arguments
# (the command line reaches the script as Unicode): the item name, a name of
# 30 letters that only level 1 takes whole, and the firmware version.
WESTERN_SALE_VBS = """\
Option Explicit
Dim p, a
Set a = WScript.Arguments
Set p = CreateObject("VUDAdaza.FiscalPrinter")
p.Open CLng(a(0))
WScript.Echo "Open: " & p.ErrorCode
WScript.Echo "VersionMatches: " & CLng(p.Version = a(3))
WScript.Echo "TaxCount: " & p.TaxCount
p.BeginReceipt
p.PrintRecItem a(1), 0, 8990, False, 1, 102
WScript.Echo "PrintRecItem: " & p.ErrorCode
p.PrintRecItem a(2), 1, 1000, False, 1, 103
WScript.Echo "LongName: " & p.ErrorCode
p.SetComment a(1)
WScript.Echo "SetComment: " & p.ErrorCode
p.Payment 3, 20000
WScript.Echo "Payment: " & p.ErrorCode
p.Close
WScript.Echo "Close: " & p.ErrorCode
"""


def check_western_locale(f, tools):
    name = "ANSI code page 1252"
    long_name = "Сметана двадцатипроцентная 30г"
    assert len(long_name) == 30
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        with locale(WESTERN_LOCALE):
            rc, out, err = tools.cscript("western_sale.vbs", WESTERN_SALE_VBS, sim.port, "Молоко", long_name,
                                         "ЖМ-01")
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [("Open", 0), ("VersionMatches", -1), ("TaxCount", 5), ("PrintRecItem", 0), ("LongName", 0),
                    ("SetComment", 0), ("Payment", 0), ("Close", 0)]
        f.check(name, steps_of(out, STEP) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        items = [fr for fr in frames if fr.cmd == 0x12]
        # Name length byte at offset 9, the name in 866 after it.
        wanted = ["Молоко".encode("cp866"), long_name.encode("cp866")]
        got = [fr.data[10:10 + fr.data[9]] if len(fr.data) > 10 else b"" for fr in items]
        f.check(name, got == wanted, "item names on the wire %s, expected %s" % (got, wanted))
        comments = [fr.data[1:] for fr in frames if fr.cmd == 0x0B]
        f.check(name, comments == ["Молоко".encode("cp866")], "comments on the wire %s" % comments)
        f.check(name, all(fr.valid and fr.error in (0, None) for fr in frames), "refused or damaged: %s" % frames)
        tape = sim.tape()
        for text in ("Молоко", long_name, "ИТОГО"):
            f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "server", "cscript"):
        parser.add_argument("--" + option, required=True)
    add_registration_options(parser)
    args = parser.parse_args()
    f = Failures()
    workdir = tempfile.mkdtemp(prefix="tavro-line-locale-e2e-")
    tools = Tools(args, workdir)
    try:
        with server_registration(f, args) as registered:
            if not registered:
                return 1
            check_syn_before_ack(f, tools)
            check_dense_keep_alive(f, tools)
            check_western_locale(f, tools)
    finally:
        for entry in os.listdir(workdir):
            os.unlink(os.path.join(workdir, entry))
        os.rmdir(workdir)
    return f.exit_code("line and locale end-to-end")


if __name__ == "__main__":
    sys.exit(main())
