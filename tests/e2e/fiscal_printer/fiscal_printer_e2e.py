#!/usr/bin/env python3
"""End-to-end cases of the fiscal printer object: fiscal_printer_e2e.exe
under Wine on a pty behind COMn, against the register simulator. Each case
checks what the object reported (HRESULT, ErrorCode, values, messages), what
reached the register (the simulator's record of request frames) and what it
did (its state and paper tape).

usage: fiscal_printer_e2e.py WINE_RUN SIM WINEPREFIX EXE
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import Failures, oem, run_windows, Simulator, WindowsProgram  # noqa: E402

S_OK, S_FALSE = 0, 1
STEP = re.compile(r"^(\S+) hr=0x([0-9A-F]{8}) code=(-?\d+)(?: value=(.*?))?(?: message=(.*))?$")


def item(quantity, shown_or_decimals, price, tax, name, article):
    return (quantity.to_bytes(4, "little")[:3] + bytes([shown_or_decimals])
            + (price & 0xFFFFFFFF).to_bytes(4, "little") + bytes([tax, len(oem(name))]) + oem(name)
            + article.to_bytes(4, "little"))


def parse_steps(out):
    steps = {}
    for line in out.splitlines():
        m = STEP.match(line.strip())
        if m:
            steps[m.group(1)] = {"hr": int(m.group(2), 16), "code": int(m.group(3)),
                                 "value": m.group(4), "message": m.group(5)}
    return steps


# Each case: name, scenario, simulator options, expected steps
# {step: (hr, code) or (hr, code, value or compiled pattern)}, expected frames
# [(cmd, data or None)] that must appear in this order (other requests may
# lie between), commands that must not appear, tape texts, state entries.
CASES = [
    {
        "name": "sales receipt paid in two parts",
        "scenario": "sales",
        "steps": {
            "Open": (S_OK, 0), "BeginReceipt": (S_OK, 0), "PrintRecItem": (S_OK, 0),
            "PrintRecItemPartial": (S_OK, 0), "PrintDiscount": (S_OK, 0), "SetComment": (S_OK, 0),
            "PaymentPart": (S_OK, 0), "SalesRecOpenedAfterPart": (S_OK, 0, "-1"),
            "PaymentRest": (S_OK, 0), "SalesRecOpened": (S_OK, 0, "0"),
            "LastRecNumber": (S_OK, 0, "1"), "PrintReceiptCopy": (S_OK, 0),
        },
        "frames": [
            (0x12, item(2, 0, 8990, 0x80, "Молоко", 11)),
            (0x12, item(250, 3, 50000, 0x81, "Сыр", 12)),
            (0x12, item(1, 0xFF, 0x80000000 | 990, 0x80, "Скидка", 0)),
            (0x0B, bytes([7]) + oem("Спасибо")),
            (0x14, bytes([0x00]) + (10000).to_bytes(4, "little") + b"\x00"),
            (0x00, None),
            (0x14, bytes([0x03, 0x00, 0x00, 0x00, 0x80, 0x00])),
            (0x00, None),
            (0x1C, bytes([0x1B, 0x30, 0x10, 0x02])),
            (0x1E, b""),
        ],
        "tape": ["Молоко", "0.250 x 500.00", "Скидка", "Спасибо", "294.90", "КОПИЯ ЧЕКА"],
        "state": {"receipt": "none", "sales": "16990,12500,0,0,0,0", "cash": "19490"},
    },
    {
        # Old firmware: the object lays out item lines with 2-byte article
        # numbers, or the register would refuse them.
        "name": "sales receipt at protocol level 0",
        "scenario": "sales",
        "firmware": "level0",
        "steps": {"PrintRecItem": (S_OK, 0), "PrintRecItemPartial": (S_OK, 0), "PrintDiscount": (S_OK, 0),
                  "PaymentRest": (S_OK, 0), "SalesRecOpened": (S_OK, 0, "0")},
        "frames": [(0x12, item(2, 0, 8990, 0x80, "Молоко", 11)[:-2])],
        "state": {"receipt": "none", "sales": "16990,12500,0,0,0,0"},
    },
    {
        "name": "refund receipt",
        "scenario": "refund",
        "steps": {
            "CashIn": (S_OK, 0), "BeginRefundReceipt": (S_OK, 0),
            "PrintRecItemInRefund": (S_FALSE, 22), "PrintRecRefund": (S_OK, 0),
            "RefundRecOpened": (S_OK, 0, "-1"), "Payment": (S_OK, 0),
            "RefundRecOpenedAfter": (S_OK, 0, "0"), "LastPayMoneyRecNumber": (S_OK, 0, "1"),
        },
        "frames": [(0x10, (100000).to_bytes(4, "little")), (0x08, item(1, 0, 8990, 0x80, "Молоко", 11)),
                   (0x14, bytes([0x03, 0x00, 0x00, 0x00, 0x80, 0x00]))],
        "absent": [0x12],
        "tape": ["ЧЕК ВОЗВРАТА", "Молоко"],
        "state": {"receipt": "none", "refunds": "8990,0,0,0,0,0", "cash": "91010"},
    },
    {
        # The register carries both payments out but adds a status bit to its
        # answers: the card payment it refuses (no change) leaves the receipt
        # open and fails; the cash payment closes the receipt, so its flagged
        # answer counts as success.
        "name": "refused payment on a receipt the register closed",
        "scenario": "pay-refused",
        "extra_args": ["--fault", "status=0x20 cmd=0x14 count=2"],
        "steps": {
            "PrintRecItem": (S_OK, 0),
            "PaymentCard": (S_FALSE, 27, None, "Сдача невозможна при заданном виде оплаты."),
            "SalesRecOpenedAfterCard": (S_OK, 0, "-1"), "PaymentCash": (S_OK, 0),
            "SalesRecOpened": (S_OK, 0, "0"), "BeginReceiptAgain": (S_OK, 0),
        },
        "frames": [(0x14, bytes([0x00]) + (5000).to_bytes(4, "little") + b"\x00"), (0x00, None),
                   (0x14, bytes([0x03, 0x00, 0x00, 0x00, 0x80, 0x00])), (0x00, None)],
        "answers": {0x14: [(43, 0x20), (0, 0x20)]},
        "tape": ["Хлеб", "45.00"],
        "state": {"receipt": "none", "sales": "4500,0,0,0,0,0", "cash": "4500"},
    },
    {
        # The answer to the closing payment is garbled on the line: the
        # object cannot read it, but the register has closed the receipt.
        "name": "garbled answer to the payment that closed the receipt",
        "scenario": "pay-refused",
        "extra_args": ["--fault", "badchecksum cmd=0x14 count=2"],
        "steps": {
            "PaymentCard": (S_FALSE, 5, None, "Ошибка обмена данными с фискальным регистратором."),
            "SalesRecOpenedAfterCard": (S_OK, 0, "-1"), "PaymentCash": (S_OK, 0),
            "SalesRecOpened": (S_OK, 0, "0"), "BeginReceiptAgain": (S_OK, 0),
        },
        "state": {"receipt": "none", "sales": "4500,0,0,0,0,0"},
    },
    {
        # The first status query goes unanswered: the port is closed again.
        "name": "silent register on opening",
        "scenario": "absent",
        "extra_args": ["--fault", "silence count=always"],
        "steps": {"Open": (S_FALSE, 7, None, "Фискальный регистратор не отвечает."), "IsOpened": (S_OK, 7, "0")},
        "frames": [(0x00, b"")],
        "count": {0x00: 1},
    },
    {
        "name": "cancelled receipt",
        "scenario": "cancel",
        "steps": {"PrintRecItem": (S_OK, 0), "CashInInReceipt": (S_FALSE, 34), "CancelReceipt": (S_OK, 0),
                  "CancelAgain": (S_FALSE, 24, None, "Чек не открыт.")},
        "frames": [(0x12, None), (0x0F, b"")],
        "absent": [0x10],
        "tape": ["ЧЕК АННУЛИРОВАН"],
        "state": {"receipt": "none"},
    },
    {
        "name": "cash in and out",
        "scenario": "cash",
        "steps": {
            "CashSumBefore": (S_OK, 0, "0"), "CashIn": (S_OK, 0), "CashOut": (S_OK, 0),
            "CashSum": (S_OK, 0, "7500"), "CashOutTooMuch": (S_FALSE, 20, None, "Недостаточно денег в денежном ящике."),
            "CashSumAfter": (S_OK, 0, "7500"), "DrawerOpenedBefore": (S_OK, 0, "0"), "OpenDrawer": (S_OK, 0),
            "DrawerOpened": (S_OK, 0, "-1"),
        },
        "frames": [(0x21, b""), (0x10, (10000).to_bytes(4, "little")), (0x18, (2500).to_bytes(4, "little")),
                   (0x21, b""), (0x18, (1000000).to_bytes(4, "little")), (0x1D, b"")],
        "tape": ["СЛУЖЕБНЫЙ ВНОС", "СЛУЖЕБНАЯ ВЫДАЧА"],
        "state": {"cash": "7500"},
    },
    {
        "name": "reports",
        "scenario": "reports",
        "steps": {
            "PaymentRest": (S_OK, 0), "ZReportNumberBefore": (S_OK, 0, "0"), "PrintXReport": (S_OK, 0),
            "PrintArtXReport": (S_OK, 0), "PrintZReport": (S_OK, 0), "ZReportPrinted": (S_OK, 0, "-1"),
            "ZReportNumber": (S_OK, 0, "1"), "PrintArtZReport": (S_OK, 0), "PrintZReportByNum": (S_OK, 0),
            "PrintZReportByDate": (S_OK, 0), "PrintZReportByDateFull": (S_OK, 0), "PrintVersion": (S_OK, 0),
        },
        "frames": [(0x1C, bytes([0x37, 0x00, 0x10, 0x02])), (0x09, b"\x00\x00"), (0x0A, b"\x00\x00"),
                   (0x0D, b"\x00\x00"), (0x07, b"\x00\x00"),
                   (0x1F, bytes([0x00, 0x00, 0x01, 0x00, 0x01, 0x00])),
                   (0x11, bytes([0x00, 0x00, 0x01, 0x01, 0x20, 0x31, 0x12, 0x99])),
                   (0x1A, bytes([0x00, 0x00, 0x01, 0x01, 0x20, 0x31, 0x12, 0x99])), (0x20, b"")],
        "tape": ["X-ОТЧЕТ", "Z-ОТЧЕТ № 1", "ОТЧЕТ ПО АРТИКУЛАМ (X)", "ОТЧЕТ ПО АРТИКУЛАМ (Z)", "ОТЧЕТ ПО НОМЕРАМ",
                 "КРАТКИЙ ОТЧЕТ ЗА ПЕРИОД", "ПОЛНЫЙ ОТЧЕТ ЗА ПЕРИОД", "ВЕРСИЯ ПО"],
    },
    {
        "name": "passwords and cashiers",
        "scenario": "passwords",
        "steps": {
            "PrintXReportWrongPass": (S_FALSE, 17, None, "Неверный пароль."), "ChangeRepPass": (S_OK, 0),
            "PrintXReportNewPass": (S_OK, 0), "ChangeRepPassWrongOld": (S_FALSE, 17, None, "Неверный пароль."),
            "RegisterCashier": (S_OK, 0), "ChangeCashierPassword": (S_OK, 0), "UnregisterCashier": (S_OK, 0),
        },
        "frames": [(0x09, b"\x55\x00"), (0x05, bytes([0, 0, 9, 5, 0xA])), (0x09, b"\xA5\x00"),
                   (0x05, bytes([1, 1, 9, 0, 0])), (0x06, bytes([7, 0, 3, 7]) + oem("Иванова")),
                   (0x05, bytes([7, 0, 3, 9, 0])), (0x06, bytes([9, 0, 3, 0]))],
        "tape": ["ПАРОЛЬ ОТЧЕТОВ ИЗМЕНЕН", "КАССИР 3: Иванова", "КАССИР 3 УДАЛЕН"],
    },
    {
        "name": "receipt texts and display",
        "scenario": "texts",
        "steps": {
            "HeadText37": (S_FALSE, 9, None, "Фискальному регистратору передана слишком длинная строка."),
            "BottomText37": (S_FALSE, 9), "HeadText36": (S_OK, 0), "BottomText": (S_OK, 0),
            "DisplayLine": (S_OK, 0), "DisplayHeader": (S_OK, 0), "Feed": (S_OK, 0),
        },
        "frames": [(0x17, bytes([0, 36]) + oem("Ш" * 36)), (0x17, bytes([1, 13]) + oem("Приходите ещё")),
                   (0x1B, bytes([1, 20]) + b" " * 15 + oem("ИТОГО")),
                   (0x1B, bytes([0, 20]) + oem("Добро пожаловать в н")), (0x0E, b"")],
        "count": {0x17: 2},
        "tape": ["|               ИТОГО|"],
    },
] + [
    # Levels 1 and 2 toggle alike: each mode command is sent and flips the state.
    {
        "name": "toggles at protocol level %d" % level,
        "scenario": "toggles",
        "firmware": "level%d" % level,
        "steps": {
            "Version": (S_OK, 0, version), "OnlineModeEnabled": (S_OK, 0, "0"), "ToggleOnlineMode": (S_OK, 0),
            "OnlineModeEnabledAfter": (S_OK, 0, "-1"),
            "RecSumDisplayEnabled": (S_OK, 0, "-1"), "ToggleRecSumDisplay": (S_OK, 0),
            "RecSumDisplayEnabledAfter": (S_OK, 0, "0"), "ToggleNonFiscPrinting": (S_OK, 0),
            "ToggleNonFiscPrintingBack": (S_OK, 0),
        },
        "frames": [(0x24, b""), (0x25, b""), (0x0C, b""), (0x0C, b"")],
        "state": {"online": "1", "recsum": "0", "nonfiscal": "0"},
    }
    for level, version in ((1, "ЖМ-01"), (2, "ЖК-01"))
] + [
    # Below level 1 (old firmware, or a version text the object does not
    # know) the two mode commands are refused without being sent.
    {
        "name": name,
        "scenario": "toggles",
        "firmware": firmware,
        "steps": {
            "Version": (S_OK, 0, version),
            "ToggleOnlineMode": (S_FALSE, 36, None, "Данная операция не поддерживается текущей версией ПО регистратора."),
            "OnlineModeEnabledAfter": (S_OK, 0, "0"), "ToggleRecSumDisplay": (S_OK, 0),
            "RecSumDisplayEnabledAfter": (S_OK, 0, "-1"), "ToggleNonFiscPrinting": (S_OK, 0),
        },
        "frames": [(0x0C, b""), (0x0C, b"")],
        "absent": [0x24, 0x25],
        "state": {"online": "0", "recsum": "1"},
    }
    for name, firmware, version in (("toggles at protocol level 0", "none", "08-01"),
                                    ("toggles with an unknown firmware version", "ЖМ-03", "ЖМ-03"))
] + [
    {
        "name": "line speed",
        "scenario": "baud",
        "steps": {
            "BaudRate19200": (S_OK, 0), "Feed": (S_OK, 0),
            "BaudRate14400": (S_FALSE, 10, None, "Недопустимое значение параметра функции."),
            "Close": (S_OK, 0), "OpenAt19200": (S_OK, 0), "BaudRate9600": (S_OK, 0), "FeedAt9600": (S_OK, 0),
        },
        "frames": [(0x26, b"\x01"), (0x0E, b""), (0x00, None), (0x26, b"\x00"), (0x0E, b"")],
        "count": {0x26: 2},
        "bauds": {0x0E: [19200, 9600]},
        "state": {"baud": "9600"},
    },
    {
        "name": "clock",
        "scenario": "clock",
        "steps": {
            "Date": (S_OK, 0, re.compile(r"^\d{4}20\d{2}$")), "Time": (S_OK, 0, re.compile(r"^\d{6}$")),
            "SetDate": (S_OK, 0), "SetTime": (S_OK, 0), "DateAfter": (S_OK, 0, "15082031"),
            "TimeAfter": (S_OK, 0, re.compile(r"^1015\d\d$")),
            "SetTimeImpossible": (S_FALSE, 10, None, "Недопустимое значение параметра функции."),
        },
        "frames": [(0x01, b""), (0x03, b""), (0x00, None), (0x02, bytes([0x15, 0x08, 0x31])),
                   (0x04, bytes([0x10, 0x15, 0x00])), (0x01, b""), (0x03, b"")],
        # An impossible time is refused before it reaches the register.
        "count": {0x04: 1},
    },
    {
        "name": "date of a fiscalised register",
        "scenario": "clock",
        "extra_args": ["--fiscal"],
        "steps": {"SetDate": (S_FALSE, 28, None, "Операция может быть выполнена только до фискализации регистратора."),
                  "SetTime": (S_OK, 0)},
        "absent": [0x02],
    },
]


def check_steps(f, name, steps, expected):
    for step, want in expected.items():
        got = steps.get(step)
        f.check(name, got is not None, "step %s did not run" % step)
        if got is None:
            continue
        f.check(name, got["hr"] == want[0], "%s: hr %#x, expected %#x" % (step, got["hr"], want[0]))
        if want[1] is not None:
            f.check(name, got["code"] == want[1], "%s: code %d, expected %d" % (step, got["code"], want[1]))
        elif want[0] == S_FALSE:
            f.check(name, got["code"] != 0, "%s: failed with code 0" % step)
        if len(want) > 2 and want[2] is not None:
            value = got["value"] or ""
            ok = want[2].match(value) if hasattr(want[2], "match") else value == want[2]
            f.check(name, ok, "%s: value %r, expected %r" % (step, value, want[2]))
        if len(want) > 3:
            f.check(name, got["message"] == want[3], "%s: message %r" % (step, got["message"]))


def check_frames(f, name, frames, case):
    at = 0
    for cmd, data in case.get("frames", []):
        while at < len(frames) and not (frames[at].cmd == cmd and (data is None or frames[at].data == data)):
            at += 1
        f.check(name, at < len(frames), "request %02x %s not found in order; got %s"
                % (cmd, data.hex() if data is not None else "*", frames))
        at += 1
    for cmd in case.get("absent", []):
        f.check(name, all(fr.cmd != cmd for fr in frames), "request %02x reached the register" % cmd)
    for cmd, n in case.get("count", {}).items():
        got = sum(1 for fr in frames if fr.cmd == cmd)
        f.check(name, got == n, "%d requests %02x, expected %d" % (got, cmd, n))
    for cmd, answers in case.get("answers", {}).items():
        got = [(fr.error, int(fr.fields.get("status", "0"), 16)) for fr in frames if fr.cmd == cmd]
        f.check(name, got == answers, "answers to %02x %s, expected %s" % (cmd, got, answers))
    for cmd, bauds in case.get("bauds", {}).items():
        got = [int(fr.fields.get("baud", 0)) for fr in frames if fr.cmd == cmd]
        f.check(name, got == bauds, "requests %02x at %s baud, expected %s" % (cmd, got, bauds))
    f.check(name, all(fr.valid for fr in frames), "an invalid frame reached the register: %s" % frames)


def run_case(f, wine_run, sim_path, prefix, exe, case):
    name = case["name"]
    with Simulator(sim_path, prefix, firmware=case.get("firmware"), extra_args=case.get("extra_args", ())) as sim:
        rc, out, err = run_windows(wine_run, exe, ["--port", sim.port, case["scenario"]])
        f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
        check_steps(f, name, parse_steps(out), case["steps"])
        check_frames(f, name, sim.frames(), case)
        tape = sim.tape()
        for text in case.get("tape", []):
            f.check(name, text in tape, "tape lacks %r" % text)
        state = sim.state()
        for key, value in case.get("state", {}).items():
            f.check(name, state.get(key) == value, "state %s=%r, expected %r" % (key, state.get(key), value))


def run_open(f, wine_run, sim_path, prefix, exe):
    """A receipt left open by an earlier connection is cancelled by Open."""
    name = "open cancels a receipt left open"
    with Simulator(sim_path, prefix) as sim:
        rc, out, _ = run_windows(wine_run, exe, ["--port", sim.port, "leave-open"])
        f.check(name, rc == 0 and parse_steps(out).get("PrintRecItem", {}).get("code") == 0, "leave-open: " + out)
        f.check(name, sim.state().get("receipt") == "sales", "no receipt left open: %s" % sim.state())
        sim.clear_frames()
        rc, out, _ = run_windows(wine_run, exe, ["--port", sim.port, "open"])
        check_steps(f, name, parse_steps(out), {
            "Open": (S_OK, 0), "IsOpened": (S_OK, 0, "-1"), "SalesRecOpened": (S_OK, 0, "0"),
            "Version": (S_OK, 0, "ЖМ-01"), "SerialNumber": (S_OK, 0, "ТС00000001"),
            "FiscalNumber": (S_OK, 0, "3600000001"), "FiscalMode": (S_OK, 0, "0"),
            "OpenAgain": (S_FALSE, 11, None, "Связь с фискальным регистратором уже установлена."),
            "Close": (S_OK, 0), "StatusAfterClose": (S_OK, 0, "0"),
        })
        frames = sim.frames()
        f.check(name, [fr.cmd for fr in frames[:3]] == [0x00, 0x0F, 0x00],
                "opening requests %s" % frames[:3])
        f.check(name, sim.state().get("receipt") == "none", "receipt still open: %s" % sim.state())
        f.check(name, "ЧЕК АННУЛИРОВАН" in sim.tape(), "no cancelled receipt on the tape")


def run_absent(f, wine_run, exe):
    """A port number without a device behind it."""
    name = "port without a device"
    rc, out, err = run_windows(wine_run, exe, ["--port", 200, "absent"])
    f.check(name, rc == 0, "exit code %s, stderr %s" % (rc, err))
    check_steps(f, name, parse_steps(out), {"Open": (S_FALSE, 4, None, "Не удалось открыть порт."),
                                            "IsOpened": (S_OK, 4, "0")})


def run_silent(f, wine_run, sim_path, prefix, exe):
    """The register goes silent in the middle of a receipt and comes back."""
    name = "register silent in a receipt"
    with Simulator(sim_path, prefix) as sim:
        # Its input is a pipe of ours; its output goes to a file (a Wine
        # service may inherit an output pipe and hold it open).
        with WindowsProgram(wine_run, exe, ["--port", sim.port, "silent"], stdin=subprocess.PIPE) as proc:
            ready = proc.wait_for_line("ready")
            f.check(name, ready is not None, "scenario did not get ready: %s" % proc.lines())
            sim.fault("silence count=always")
            proc.proc.stdin.write(b"go\n")
            proc.proc.stdin.flush()
            answered = proc.wait_for_line("SalesRecOpened", start=(ready or 0) + 1)
            f.check(name, answered is not None, "no answer after the silence: %s" % proc.lines())
            sim.clear_faults()
            proc.proc.stdin.write(b"go\n")
            proc.proc.stdin.flush()
            proc.proc.stdin.close()
            proc.wait(60)
            lines = proc.lines()
        check_steps(f, name, parse_steps("\n".join(lines)), {
            "PrintRecItem": (S_OK, 0),
            "PrintRecItemSilent": (S_FALSE, 7, None, "Фискальный регистратор не отвечает."),
            "SalesRecOpened": (S_OK, 0, "-1"),
            "Reset": (S_OK, 0), "SalesRecOpenedAfterReset": (S_OK, 0, "0"), "BeginReceiptAgain": (S_OK, 0),
        })
        f.check(name, sim.state().get("receipt") == "none", "register kept the receipt: %s" % sim.state())
        f.check(name, "ЧЕК АННУЛИРОВАН" in sim.tape(), "Reset did not cancel the register's receipt")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    wine_run, sim_path, prefix, exe = sys.argv[1:]
    f = Failures()
    run_open(f, wine_run, sim_path, prefix, exe)
    run_absent(f, wine_run, exe)
    for case in CASES:
        run_case(f, wine_run, sim_path, prefix, exe, case)
    run_silent(f, wine_run, sim_path, prefix, exe)
    print("%d failure(s)" % f.count)
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main())
