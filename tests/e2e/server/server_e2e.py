#!/usr/bin/env python3
"""End-to-end cases of the automation server VUDAdaza.dll with real clients
under Wine: regsvr32 registers it, the example scripts (VBScript and
JScript under cscript) print a sales receipt on the register simulator and
meet a refusal, a script of this test checks late binding further, another
edits the tax table and reads the day's registers through the companion
objects, the example day_registers.vbs reads both back, and regsvr32 /u
removes the registration again. Each case checks what the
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
from simharness import Failures, oem, run_windows, Simulator, steps_of, windows_path  # noqa: E402

CLSID = "{9A37F528-0C3A-479D-B335-D6801B6FF9DC}"
LIBID = "{80859097-CEDB-4891-8AE6-E5F5E8BB20BB}"
PROGID = "VUDAdaza.FiscalPrinter"
# Every served class: ProgID, CLSID, description.
CLASSES = (
    (PROGID, CLSID, "FiscalPrinter Object"),
    ("VUDAdaza.Taxes", "{EB3651D2-E1C2-46F0-84DF-00825728D669}", "Taxes Object"),
    ("VUDAdaza.DayRegisters", "{1C6D015E-C0AE-4C12-B7A9-B1C27B028B5C}", "DayRegisters Object"),
)
OK_TEXT = "Операция выполнена успешно."
ABSENT_PORT = 200  # no COM200 exists in the prefix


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

    def registered_in_some_view(self, clsid):
        """Whether the 32- or the 64-bit registry view has a server for the class."""
        key = "HKCR\\CLSID\\" + clsid + "\\InprocServer32"
        return any(self.run(self.args.reg, ["query", key, "/reg:" + view])[0] == 0 for view in ("32", "64"))

    def cscript(self, script, *arguments):
        return self.run(self.args.cscript, ["//nologo", windows_path(script)] + [str(a) for a in arguments])


def check_registered(f, tools):
    name = "registration"
    rc, out, err = tools.regsvr32()
    f.check(name, rc == 0, "regsvr32 exit code %s: %s %s" % (rc, out, err))
    dll = windows_path(tools.args.server)
    expected = {}
    for progid, clsid, description in CLASSES:
        expected.update({
            progid: {"": description},
            progid + "\\CLSID": {"": clsid},
            "CLSID\\" + clsid: {"": description},
            "CLSID\\" + clsid + "\\InprocServer32": {"": dll if " " not in dll else None,
                                                     "ThreadingModel": "Apartment"},
            "CLSID\\" + clsid + "\\ProgID": {"": progid},
            "CLSID\\" + clsid + "\\Version": {"": "1.0"},
            "CLSID\\" + clsid + "\\Typelib": {"": LIBID},
        })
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


# The companion objects from a client: the tax table edited and saved (a
# refused password first), then a sale and a refund, and the day's
# registers read before and after them. The simulator's table at start is
# 20.00 and 7.00 percent, tax included; its firmware has five tax groups.
COMPANIONS_VBS = """\
Option Explicit
Dim p, t, t2, d, d2, x
Set p = CreateObject("VUDAdaza.FiscalPrinter")
Set t = p.Taxes
WScript.Echo "TaxesClosed: " & p.ErrorCode & " " & CLng(t Is Nothing)
p.Open {port}
WScript.Echo "Open: " & p.ErrorCode & " " & p.ErrorMessage
Set t = p.Taxes
WScript.Echo "Taxes: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "Count: " & t.Count
WScript.Echo "Rates: " & t.Rates(0) & " " & t.Rates(1) & " " & t.Rates(2)
WScript.Echo "TaxType: " & t.TaxType
WScript.Echo "Modified: " & CLng(t.Modified)
t.SetTax 2, 1000
t.TaxType = 1
WScript.Echo "Modified: " & CLng(t.Modified)
Set t2 = p.Taxes
WScript.Echo "SameTaxes: " & CLng(t Is t2) & " " & t2.Rates(2)
On Error Resume Next
x = t.Rates(6)
WScript.Echo "RatesBadIndex: " & Err.Number
Err.Clear
t.TaxType = 2
WScript.Echo "TaxTypeBad: " & Err.Number
Err.Clear
On Error GoTo 0
t.Save 123
WScript.Echo "SaveWrongPass: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "Modified: " & CLng(t.Modified)
t.Save 0
WScript.Echo "Save: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "Modified: " & CLng(t.Modified)
Set t2 = p.Taxes
WScript.Echo "Reread: " & t2.TaxType & " " & t2.Rates(2)
t.TaxType = 0
t.Save 0
WScript.Echo "SaveIncluded: " & p.ErrorCode & " " & p.ErrorMessage
Set d = p.DayRegisters
WScript.Echo "DayRegisters: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "TotalBefore: " & d.Total
p.BeginReceipt
p.PrintRecItem "Хлеб", 0, 4590, False, 2, 101
p.PrintRecItem "Сыр", 2, 30000, False, 1, 103
p.Payment 3, 50000
WScript.Echo "Sale: " & p.ErrorCode & " " & p.ErrorMessage
p.BeginRefundReceipt
p.PrintRecRefund "Хлеб", 0, 4590, False, 1, 101
p.Payment 3, 0
WScript.Echo "Refund: " & p.ErrorCode & " " & p.ErrorMessage
WScript.Echo "TotalUnrefreshed: " & d.Total
Set d2 = p.DayRegisters
WScript.Echo "SameRegisters: " & CLng(d Is d2) & " " & d.Count
WScript.Echo "Sales: " & d.Sales(0) & " " & d.Sales(1) & " " & d.Sales(2)
WScript.Echo "Refunds: " & d.Refunds(0) & " " & d.Refunds(2)
WScript.Echo "Total: " & d.Total & " " & d.RefundTotal
p.Close
x = t.Count
WScript.Echo "CountClosed: " & p.ErrorCode
p.Open {port}
Set d2 = p.DayRegisters
WScript.Echo "Reopened: " & CLng(d Is d2) & " " & d.Total
Set p = Nothing
WScript.Echo "CountWithoutClientPrinter: " & t.Count
"""


def check_companions(f, tools, workdir):
    name = "companions"
    with Simulator(tools.args.sim, tools.args.prefix) as sim:
        script = os.path.join(workdir, "companions.vbs")
        with open(script, "wb") as out:
            out.write(COMPANIONS_VBS.format(port=sim.port).encode("cp1251"))
        rc, out, err = tools.cscript(script)
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        expected = [
            ("TaxesClosed", 2, "-1"), ("Open", 0, OK_TEXT), ("Taxes", 0, OK_TEXT), ("Count", 5, ""),
            ("Rates", 2000, "700 0"), ("TaxType", 0, ""), ("Modified", 0, ""), ("Modified", -1, ""),
            ("SameTaxes", -1, "1000"), ("RatesBadIndex", 5, ""), ("TaxTypeBad", 5, ""),
            ("SaveWrongPass", 17, "Неверный пароль."), ("Modified", -1, ""), ("Save", 0, OK_TEXT),
            ("Modified", 0, ""), ("Reread", 1, "1000"), ("SaveIncluded", 0, OK_TEXT),
            ("DayRegisters", 0, OK_TEXT), ("TotalBefore", 0, ""), ("Sale", 0, OK_TEXT), ("Refund", 0, OK_TEXT),
            ("TotalUnrefreshed", 0, ""), ("SameRegisters", -1, "6"), ("Sales", 9180, "0 30000"),
            ("Refunds", 4590, "0"), ("Total", 39180, "4590"), ("CountClosed", 2, ""),
            # A later Open reuses the companions; a companion a client still
            # holds keeps its printer working.
            ("Reopened", -1, "39180"), ("CountWithoutClientPrinter", 5, ""),
        ]
        # VBScript raises E_INVALIDARG as its own error 5, "invalid procedure
        # call or argument".
        f.check(name, steps_of(out) == expected, "script printed\n%s\nexpected %s" % (out, expected))
        # The tables as they reached the register: five rates at this
        # level, 2 decimals, the tax-added bit 0x10 while TaxType was 1.
        table = b"".join(r.to_bytes(2, "little") for r in (2000, 700, 1000, 0, 0))
        sets = [fr for fr in sim.frames() if fr.cmd == 0x19]
        f.check(name, [fr.data for fr in sets] == [
            (123).to_bytes(2, "little") + bytes([5]) + table + b"\x12",
            bytes([0, 0, 5]) + table + b"\x12",
            bytes([0, 0, 5]) + table + b"\x02"], "tax table requests %s" % sets)
        f.check(name, [fr.error for fr in sets] == [21, 0, 0], "tax table answers %s" % sets)
        state = sim.state()
        for key, value in (("sales", "9180,0,30000,0,0,0"), ("refunds", "4590,0,0,0,0,0")):
            f.check(name, state.get(key) == value, "state %s=%r, expected %r" % (key, state.get(key), value))

        # The example reads the same register back from a new object.
        rc, out, err = tools.cscript(os.path.join(tools.args.examples, "day_registers.vbs"), sim.port)
        f.check(name, rc == 0, "day_registers.vbs exit code %s, stderr %s" % (rc, err))
        values = {}
        for line in out.splitlines():
            m = re.match(r"^(\w+(?:\(\d\))?): (-?\d+)(?: (.*))?$", line.strip())
            if m:
                values[m.group(1)] = (int(m.group(2)), m.group(3) or "")
        expected = {"Open": (0, OK_TEXT), "Taxes": (0, OK_TEXT), "TaxCount": (5, ""),
                    "TaxType": (0, "налог включён в цену"), "DayRegisters": (0, OK_TEXT),
                    "Total": (39180, ""), "RefundTotal": (4590, ""), "Close": (0, OK_TEXT)}
        for group, rate in enumerate((2000, 700, 1000, 0, 0)):
            expected["Rate(%d)" % group] = (rate, "")
        for group, (sale, refund) in enumerate(zip((9180, 0, 30000, 0, 0, 0), (4590, 0, 0, 0, 0, 0))):
            expected["Sales(%d)" % group] = (sale, "")
            expected["Refunds(%d)" % group] = (refund, "")
        f.check(name, values == expected, "day_registers.vbs printed\n%s\nexpected %s" % (out, expected))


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
    for progid, clsid, _ in CLASSES:
        f.check(name, tools.reg_values("CLSID\\" + clsid) is None, "key CLSID\\%s still there" % clsid)
        # The ProgID keys are shared by the 32- and 64-bit views: they stay
        # while the other bitness's server is registered (say, by the demo).
        other = tools.registered_in_some_view(clsid)
        f.check(name, (tools.reg_values(progid) is None) != other,
                "key %s %s" % (progid, "removed, but the other bitness is registered" if other else "still there"))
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
        check_companions(f, tools, workdir)
    finally:
        check_unregistered(f, tools, workdir)
        for entry in os.listdir(workdir):
            os.unlink(os.path.join(workdir, entry))
        os.rmdir(workdir)
    return f.exit_code("server end-to-end")


if __name__ == "__main__":
    sys.exit(main())
