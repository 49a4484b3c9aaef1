#!/usr/bin/env python3
"""End-to-end cases of the automation server VUDAdaza.dll with real clients
under Wine: regsvr32 registers it, the example scripts (VBScript and
JScript under cscript) print a sales receipt on the register simulator and
meet a refusal, a script of this test checks late binding further, and
regsvr32 /u removes the registration again. Each case checks what the
client printed (ErrorCode, ErrorMessage, values), what reached the register
(the simulator's frames) and what it did (state and paper tape).

usage: server_e2e.py --wine-run W --sim S --prefix P --server DLL --examples DIR
                     --regsvr32 EXE --cscript EXE --reg EXE
"""
import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import Failures, Simulator, run_windows  # noqa: E402

CLSID = "{9A37F528-0C3A-479D-B335-D6801B6FF9DC}"
LIBID = "{80859097-CEDB-4891-8AE6-E5F5E8BB20BB}"
PROGID = "VUDAdaza.FiscalPrinter"
OK_TEXT = "Операция выполнена успешно."
STEP = re.compile(r"^(\w+): (-?\d+)(?: (.*))?$")
ABSENT_PORT = 200  # no COM200 exists in the prefix


def windows_path(path):
    # The prefix maps drive Z: to the Unix root.
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def oem(text):
    return text.encode("cp866")


def steps_of(out):
    """The lines "Step: code message" of a script, in order."""
    steps = []
    for line in out.splitlines():
        m = STEP.match(line.strip())
        if m:
            steps.append((m.group(1), int(m.group(2)), m.group(3) or ""))
    return steps


class Tools:
    def __init__(self, args):
        self.args = args

    def run(self, exe, arguments, timeout=120):
        return run_windows(self.args.wine_run, exe, arguments, timeout)

    def regsvr32(self, *options):
        return self.run(self.args.regsvr32, list(options) + ["/s", windows_path(self.args.server)])

    def reg_values(self, key):
        """{value name: data} of one key under HKEY_CLASSES_ROOT in the view
        of this bitness, or None when the key does not exist."""
        rc, out, _ = self.run(self.args.reg, ["query", "HKCR\\" + key])
        if rc != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = re.split(r"\s{2,}|\t", line.strip())
            if len(parts) >= 3 and parts[1] == "REG_SZ":
                # The unnamed value is shown by a localised word in brackets.
                name = "" if parts[0].startswith("(") else parts[0]
                values[name] = parts[2]
            elif len(parts) == 2 and parts[1] == "REG_SZ":
                values["" if parts[0].startswith("(") else parts[0]] = ""
        return values

    def cscript(self, script, *arguments):
        return self.run(self.args.cscript, ["//nologo", windows_path(script)] + [str(a) for a in arguments])


def check_registered(f, tools):
    name = "registration"
    rc, out, err = tools.regsvr32()
    f.check(name, rc == 0, "regsvr32 exit code %s: %s %s" % (rc, out, err))
    dll = windows_path(tools.args.server)
    expected = {
        PROGID: {"": "FiscalPrinter Object"},
        PROGID + "\\CLSID": {"": CLSID},
        "CLSID\\" + CLSID: {"": "FiscalPrinter Object"},
        "CLSID\\" + CLSID + "\\InprocServer32": {"": dll if " " not in dll else None, "ThreadingModel": "Apartment"},
        "CLSID\\" + CLSID + "\\ProgID": {"": PROGID},
        "CLSID\\" + CLSID + "\\Version": {"": "1.0"},
        "CLSID\\" + CLSID + "\\Typelib": {"": LIBID},
    }
    for key, values in expected.items():
        got = tools.reg_values(key)
        if not f.check(name, got is not None, "key %s missing" % key):
            continue
        for value, data in values.items():
            if data is None:
                continue
            f.check(name, got.get(value) == data, "%s [%s] = %r, expected %r" % (key, value, got.get(value), data))
    f.check(name, tools.reg_values("TypeLib\\" + LIBID + "\\1.0") is not None, "type library not registered")


def check_example(f, tools, script):
    name = os.path.basename(script)
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        rc, out, err = tools.cscript(script, sim.port)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        steps = steps_of(out)
        expected = [
            ("Open", 0, OK_TEXT), ("BeginReceipt", 0, OK_TEXT), ("PrintRecItem", 0, OK_TEXT),
            ("PrintRecItem", 0, OK_TEXT), ("Payment", 0, OK_TEXT), ("SalesRecOpened", 0, ""),
            ("CashOut", 20, "Недостаточно денег в денежном ящике."), ("CashSum", 18170, ""),
            ("Close", 0, OK_TEXT),
        ]
        f.check(name, steps == expected, "script printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        items = [fr for fr in frames if fr.cmd == 0x12]
        f.check(name, len(items) == 2 and oem("Хлеб") in items[0].data and oem("Молоко") in items[1].data,
                "item requests %s" % items)
        # Payment with its comment left out: cash, 200.00, an empty comment.
        f.check(name, any(fr.cmd == 0x14 and fr.data == bytes([3]) + (20000).to_bytes(4, "little") + b"\x00"
                          for fr in frames), "no cash payment with an empty comment in %s" % frames)
        cash_out = [fr for fr in frames if fr.cmd == 0x18]
        f.check(name, len(cash_out) == 1 and cash_out[0].error == 35, "cash out requests %s" % cash_out)
        f.check(name, all(fr.valid for fr in frames), "an invalid frame reached the register: %s" % frames)
        tape = sim.tape()
        for text in ("Хлеб", "Молоко", "ИТОГО", "181.70", "СДАЧА", "18.30"):
            f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))
        state = sim.state()
        for key, value in (("receipt", "none"), ("cash", "18170"), ("sales", "18170,0,0,0,0,0")):
            f.check(name, state.get(key) == value, "state %s=%r, expected %r" % (key, state.get(key), value))


# Late binding beyond the examples: member names in another case, optional
# arguments left out, a property put, refusals with and without an exchange.
LATE_BINDING_VBS = """\
Option Explicit
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
p.Open {absent}
WScript.Echo "OpenAbsent: " & p.errorcode & " " & p.ERRORMESSAGE
p.Open {port}
WScript.Echo "Open: " & p.ErrorCode & " " & p.ErrorMessage
p.PrintRecItem "Сыр", 0, 100, False, 1, 5
WScript.Echo "ItemWithoutReceipt: " & p.ErrorCode & " " & p.ErrorMessage
p.DisplayLine "Добрый день"
WScript.Echo "DisplayLine: " & p.ErrorCode & " " & p.ErrorMessage
p.HeadText = "Магазин у дома"
WScript.Echo "HeadText: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "IsOpened: " & CLng(p.IsOpened)
p.Close
WScript.Echo "Close: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "IsOpenedAfterClose: " & CLng(p.IsOpened)
"""


def check_late_binding(f, tools, workdir):
    name = "late binding"
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        script = os.path.join(workdir, "late.vbs")
        with open(script, "wb") as out:
            # cscript reads scripts in the ANSI code page only.
            out.write(LATE_BINDING_VBS.format(absent=ABSENT_PORT, port=sim.port).encode("cp1251"))
        rc, out, err = tools.cscript(script)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [
            ("OpenAbsent", 4, "Не удалось открыть порт."), ("Open", 0, OK_TEXT),
            ("ItemWithoutReceipt", 24, "Чек не открыт."), ("DisplayLine", 0, OK_TEXT), ("HeadText", 0, OK_TEXT),
            ("IsOpened", -1, ""), ("Close", 0, OK_TEXT), ("IsOpenedAfterClose", 0, ""),
        ]
        f.check(name, steps_of(out) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        frames = sim.frames()
        f.check(name, all(fr.cmd != 0x12 for fr in frames), "an item reached the register: %s" % frames)
        tape = sim.tape()
        f.check(name, "|Добрый день" in tape, "display line not shown (header and alignment left out):\n" + tape)


CREATE_VBS = """\
On Error Resume Next
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
WScript.Echo "Create: " & Err.Number
"""


def check_unregistered(f, tools, workdir):
    name = "unregistration"
    rc, out, err = tools.regsvr32("/u")
    f.check(name, rc == 0, "regsvr32 /u exit code %s: %s %s" % (rc, out, err))
    for key in (PROGID, "CLSID\\" + CLSID):
        f.check(name, tools.reg_values(key) is None, "key %s still there" % key)
    f.check(name, tools.reg_values("TypeLib\\" + LIBID + "\\1.0") is not None,
            "the type library registration went too")
    script = os.path.join(workdir, "create.vbs")
    with open(script, "wb") as out:
        out.write(CREATE_VBS.encode("cp1251"))
    rc, out, _ = tools.cscript(script)
    created = steps_of(out)
    f.check(name, len(created) == 1 and created[0][0] == "Create" and created[0][1] != 0,
            "the class can still be created: %r" % out)


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "server", "examples", "regsvr32", "cscript", "reg"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    tools = Tools(args)
    f = Failures()
    workdir = tempfile.mkdtemp(prefix="tavro-server-e2e-")
    try:
        check_registered(f, tools)
        for script in ("sale.vbs", "sale.js"):
            check_example(f, tools, os.path.join(args.examples, script))
        check_late_binding(f, tools, workdir)
    finally:
        check_unregistered(f, tools, workdir)
        for entry in os.listdir(workdir):
            os.unlink(os.path.join(workdir, entry))
        os.rmdir(workdir)
    if f.count:
        print("%d check(s) failed" % f.count)
        return 1
    print("all server end-to-end checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
