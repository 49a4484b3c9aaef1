#!/usr/bin/env python3
"""End-to-end cases of tavro-cli: the real tool against the register
simulator, under Wine on a COM port, or natively on a pty or on TCP. Each
case checks what reached the register (the simulator's record of request
frames) and what the technician saw (exit code, standard output, standard
error): the same tables for both, since scripts read both alike.

usage: cli_cases.py GROUP --wine WINE_RUN WINEPREFIX SIM TAVRO_CLI
       cli_cases.py GROUP --native pty|tcp SIM TAVRO_CLI
GROUP is one of: usage, exchange, faults.
"""
import datetime
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import oem  # noqa: E402
from clitools import NativeTool, WineTool  # noqa: E402


def frame(seq, cmd, data=b""):
    """A request as the driver must write it: stuffed, with its checksum."""
    body = bytes([seq, cmd]) + data
    checksum = (-sum(body)) & 0xFF
    stuffed = b"".join(b"\x10\x10" if b == 0x10 else bytes([b]) for b in body + bytes([checksum]))
    return b"\x10\x02" + stuffed + b"\x10\x03"


# Opening the fiscal printer object reads the register's status once (to
# cancel a receipt left open, and for the firmware version), so the first
# command of an invocation carries sequence 16. read-memory runs on the bare
# driver: no status queries, sequence 15.
STATUS = (0x00, b"")
OPEN = [STATUS]
CASH_SUM = (0x21, b"")
Z_COUNTER = (0x1C, b"\x37\x00\x10\x02")
FIRST_SEQ = 16
BARE_FIRST_SEQ = 15

SALES_RECEIPT = ["begin", "sale", "Молоко", "1", "350", "2", "sale", "Хлеб", "2", "4500", "1.5",
                 "discount", "Скидка", "1", "100", "comment", "Спасибо за покупку", "pay", "3", "20000"]
SALES_RECEIPT_FRAMES = OPEN + [
    # 2 units shown, 3.50, tax group 1, article 0 in 4 bytes (level 1).
    (0x12, b"\x02\x00\x00\x00\x5E\x01\x00\x00\x81\x06" + oem("Молоко") + b"\x00\x00\x00\x00"),
    # 1.5 units: 1500 thousandths with 3 decimals.
    (0x12, b"\xDC\x05\x00\x03\x94\x11\x00\x00\x82\x04" + oem("Хлеб") + b"\x00\x00\x00\x00"),
    # The discount: one hidden unit at minus 1.00 (magnitude with bit 31).
    (0x12, b"\x01\x00\x00\xFF\x64\x00\x00\x80\x81\x06" + oem("Скидка") + b"\x00\x00\x00\x00"),
    (0x0B, b"\x12" + oem("Спасибо за покупку")),
    (0x14, b"\x03\x20\x4E\x00\x00\x00"),
    STATUS,  # after a payment the object asks whether the receipt closed
]

def set_date_cases(today):
    """The set-date cases, dated from the register's own clock: a register
    refuses a date before its last Z report (run just before these), and the
    run may cross midnight, so the dates lie two and three days ahead."""
    first, second = today + datetime.timedelta(days=2), today + datetime.timedelta(days=3)
    first_bcd, second_bcd = bytes.fromhex(first.strftime("%d%m%y")), bytes.fromhex(second.strftime("%d%m%y"))
    return [
        # The object reads the status first: a fiscalised register keeps its date.
        ("set-date and read it back", ["set-date", first.strftime("%d%m%y"), "date"], 0,
         OPEN + [STATUS, (0x02, first_bcd), (0x01, b"")],
         [r"^date set to %s$" % re.escape(first.strftime("%d.%m.%Y")), r"^%s$" % first.strftime("%d%m%Y")], [],
         (2, frame(FIRST_SEQ + 1, 0x02, first_bcd))),
        # The object's own form of a date, as Date gives it.
        ("set-date of eight digits", ["set-date", second.strftime("%d%m%Y"), "date"], 0,
         OPEN + [STATUS, (0x02, second_bcd), (0x01, b"")],
         [r"^date set to %s$" % re.escape(second.strftime("%d.%m.%Y")), r"^%s$" % second.strftime("%d%m%Y")], [],
         None),
    ]


# name, arguments after --port N, expected exit code, expected request frames
# (command, data) in order, patterns for stdout, patterns for stderr, and
# (index, bytes) of one request checked byte for byte. The cases share one
# simulator and run in this order: the register's state carries over. A
# function in the list gives cases made from the register's clock.
EXCHANGE_CASES = [
    ("feed", ["feed"], 0, OPEN + [(0x0E, b"")], [r"^paper fed$"], [], (1, frame(FIRST_SEQ, 0x0E))),
    ("open reads the status", ["drawer"], 0, OPEN + [(0x1D, b"")], [], [],
     (0, bytes.fromhex("10020F00F11003"))),
    ("x-report", ["x-report", "0"], 0, OPEN + [(0x09, b"\x00\x00")], [r"^X report printed$"], [],
     (1, frame(FIRST_SEQ, 0x09, b"\x00\x00"))),
    # The register knows password 0 only: a wrong one is its error byte 21.
    ("x-report wrong password", ["x-report", "0x12"], 1, OPEN + [(0x09, b"\x12\x00")], [],
     [r"^tavro-cli: x-report failed: error 17 Неверный пароль\. \(register error byte 21\)$"], None),
    # A report password the password change cannot set still reaches the
    # register, which alone judges it.
    ("x-report password beyond 8 bits", ["x-report", "23100"], 1, OPEN + [(0x09, b"\x3C\x5A")], [],
     [r"^tavro-cli: x-report failed: error 17 Неверный пароль\. \(register error byte 21\)$"], None),
    # The Z-report counter before the report: the register's evidence when
    # its answer is ambiguous.
    ("z-report", ["z-report", "0"], 0, OPEN + [Z_COUNTER, (0x0D, b"\x00\x00")], [], [], None),
    set_date_cases,
    ("set-time and read it back", ["set-time", "123456", "time"], 0,
     OPEN + [(0x04, b"\x12\x34\x56"), (0x03, b"")], [r"^time set to 12:34:56$", r"^1234\d\d$"], [], None),
    ("display right aligned", ["display", "ABC", "--right"], 0,
     OPEN + [(0x1B, b"\x01\x14" + b" " * 17 + b"ABC")], [], [], None),
    ("display cyrillic header", ["display", "--header", "ИТОГО"], 0,
     OPEN + [(0x1B, b"\x00\x05\x88\x92\x8E\x83\x8E")], [], [], None),
    ("read-memory on the bare driver", ["read-memory", "0x10", "0x0037", "2"], 0, [(0x1C, b"\x37\x00\x10\x02")],
     [r"^0037:( [0-9A-F]{2}){2}\s+\|..\|$"], [], (0, frame(BARE_FIRST_SEQ, 0x1C, b"\x37\x00\x10\x02"))),
    ("status", ["status"], 0, OPEN + [STATUS],
     [r"^serial number: +ТС00000001$", r"^fiscal number: +3600000001$", r"^firmware version: +ЖМ-01$",
      r"^protocol level: +1$", r"^fiscal mode: +no$", r"^receipt open: +no$", r"^register flags: +none$"],
     [], None),
    # Several commands share one connection: the sequence runs on.
    ("two commands", ["feed", "drawer"], 0, OPEN + [(0x0E, b""), (0x1D, b"")], [r"^paper fed$", r"^drawer opened$"],
     [], (2, frame(FIRST_SEQ + 1, 0x1D))),
    ("sales receipt", SALES_RECEIPT, 0, SALES_RECEIPT_FRAMES,
     [r"^sales receipt opened$", r"^item printed: 'Молоко'$", r"^discount printed: 'Скидка'$", r"^comment printed$",
      r"^paid 200\.00 by cash; the receipt is closed$"], [], None),
    ("refund receipt paying the rest", ["begin-refund", "refund", "Молоко", "1", "350", "1", "pay", "3", "0"], 0,
     OPEN + [(0x08, b"\x01\x00\x00\x00\x5E\x01\x00\x00\x81\x06" + oem("Молоко") + b"\x00\x00\x00\x00"),
             (0x14, b"\x03\x00\x00\x00\x80\x00"), STATUS], [], [], None),
    ("cash in and the cash sum", ["cash-in", "5000", "cash-sum"], 0,
     OPEN + [CASH_SUM, (0x10, b"\x88\x13\x00\x00"), CASH_SUM],
     [r"^\d+\.\d\d \(\d+ kopecks\)$"], [], None),
    # The rates in hundredths of a percent, then the status for the tax
    # type; level 1 has five groups.
    ("taxes", ["taxes"], 0, OPEN + [(0x1C, b"\x50\x01\x10\x0C"), STATUS],
     [r"^tax type: +VAT, included in the prices$", r"^tax group 0 \(А\): 20\.00 %$",
      r"^tax group 1 \(Б\): 7\.00 %$", r"^tax group 4 \(Д\): 0\.00 %$"], [], None),
    ("cash out beyond the drawer", ["cash-out", "99999999"], 1, OPEN + [CASH_SUM, (0x18, b"\xFF\xE0\xF5\x05")], [],
     [r"^tavro-cli: cash-out failed: error 20 Недостаточно денег в денежном ящике\. \(register error byte 35\)$"],
     None),
    ("receipt texts and a cashier", ["head-text", "Магазин", "bottom-text", "Спасибо", "cashier", "3", "5", "Иванов"], 0,
     OPEN + [(0x17, b"\x00\x07" + oem("Магазин")), (0x17, b"\x01\x07" + oem("Спасибо")),
             (0x06, b"\x05\x00\x03\x06" + oem("Иванов"))],
     [r"^receipt header set: 'Магазин'$", r"^receipt footer set: 'Спасибо'$", r"^cashier 3 registered: 'Иванов'$"], [],
     None),
    ("an empty name removes the cashier", ["cashier", "3", "5", ""], 0, OPEN + [(0x06, b"\x05\x00\x03\x00")],
     [r"^cashier 3 removed$"], [], None),
    ("reports by number and by date",
     ["number-report", "1", "5", "0", "date-report", "01122026", "22122026", "0", "--short",
      "date-report", "01122026", "22122026", "0"], 0,
     OPEN + [(0x1F, b"\x00\x00\x01\x00\x05\x00"), (0x11, b"\x00\x00\x01\x12\x26\x22\x12\x26"),
             (0x1A, b"\x00\x00\x01\x12\x26\x22\x12\x26")],
     [r"^report of the Z reports 1\.\.5 printed$", r"^short report of the days 01\.12\.2026\.\.22\.12\.2026 printed$",
      r"^full report of the days 01\.12\.2026\.\.22\.12\.2026 printed$"], [], None),
    # The object's own checks: nothing reaches the register.
    ("sale without a receipt", ["sale", "X", "1", "100", "1"], 1, OPEN, [],
     [r"^tavro-cli: sale failed: error 24 Чек не открыт\.$"], None),
    ("a failing command stops the run", ["begin", "sale", "A", "1", "100", "1", "begin", "feed"], 1,
     OPEN + [(0x12, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00")], [],
     [r"^tavro-cli: command 3 \(begin\) failed: error 34 Операция не может быть выполнена при открытом чеке\.$"],
     None),
    # The last run left its receipt open on the register: opening cancels it.
    ("opening cancels a receipt left open", ["feed"], 0, [STATUS, (0x0F, b""), (0x0E, b"")], [], [], None),
    ("no change on a card payment", ["begin", "sale", "A", "1", "100", "1", "pay", "0", "1000"], 1,
     OPEN + [(0x12, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00"), (0x14, b"\x00\xE8\x03\x00\x00\x00"),
             STATUS], [],
     [r"^tavro-cli: command 3 \(pay\) failed: error 27 Сдача невозможна при заданном виде оплаты\. "
      r"\(register error byte 43\)$"], None),
    ("refund receipt left open", ["begin-refund", "refund", "A", "1", "100", "1"], 0,
     [STATUS, (0x0F, b""), (0x08, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00")], [],
     [r"^tavro-cli: note: the refund receipt is left open; the next connection cancels it$"], None),
    ("cancel it", ["begin-refund", "refund", "A", "1", "100", "1", "cancel"], 0,
     [STATUS, (0x0F, b""), (0x08, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00"),
      (0x0F, b"")], [r"^refund receipt opened$", r"^refund item printed: 'A'$", r"^receipt cancelled$"], [], None),
    ("cancel", ["cancel"], 1, OPEN, [],
     [r"^tavro-cli: cancel failed: error 24 Чек не открыт\.$"], None),
    # A receipt with no line is no receipt to the register: the payment is
    # refused, and that is what the technician sees.
    ("payment on an empty receipt", ["begin", "pay", "3", "100"], 1,
     OPEN + [(0x14, b"\x03\x64\x00\x00\x00\x00"), STATUS], [],
     [r"^tavro-cli: command 2 \(pay\) failed: error 24 Чек не открыт\. \(register error byte 39\)$"], None),
]

# Firmware versions, what the status report must show, and the item line a
# register of that protocol level receives for a 60-character name with
# article 7: cut to 50 characters and 4 article bytes from level 1, to 25
# and 2 article bytes below it. The tool takes the name as the object does.
LONG_NAME = "Молоко пастеризованное 3,2% 1л" * 2
FIRMWARE_CASES = [
    ("ЖК-01", "ЖК-01", "2", oem(LONG_NAME[:50]) + b"\x07\x00\x00\x00"),
    ("ЖМ-01", "ЖМ-01", "1", oem(LONG_NAME[:50]) + b"\x07\x00\x00\x00"),
    ("ЖМ-03", "ЖМ-03", "0", oem(LONG_NAME[:25]) + b"\x07\x00"),
    # An old register sends no version at all.
    ("none", "08-01", "0", oem(LONG_NAME[:25]) + b"\x07\x00"),
]

# name, arguments after --port N, simulator fault, expected exit code, frames
# the register received, stderr patterns, least seconds the run must take.
NO_ANSWER = r"error 7 Фискальный регистратор не отвечает\.$"
PROTOCOL = r"error 5 Ошибка обмена данными с фискальным регистратором\.$"
FAULT_CASES = [
    ("silence gives no answer", ["feed"], "silence cmd=0x0E", 1, OPEN + [(0x0E, b"")],
     [r"^tavro-cli: feed failed: " + NO_ANSWER], 3.0),
    # The port opened: what the register does then is the first command's
    # failure, not the port's.
    ("silence while opening", ["feed"], "silence", 1, [STATUS], [r"^tavro-cli: feed failed: " + NO_ANSWER], 3.0),
    ("busy while opening", ["feed", "drawer"], "busy", 1, [STATUS],
     [r"^tavro-cli: command 1 \(feed\) failed: error \d+ "], 0),
    ("nak while opening", ["feed"], "nak", 1, [STATUS], [r"^tavro-cli: feed failed: " + PROTOCOL], 0),
    ("paper out", ["feed"], "set paper=out", 1, OPEN + [(0x0E, b"")],
     [r"^tavro-cli: feed failed: error 13 В фискальном регистраторе закончилась бумага\. "
      r"\(register error byte 2, status 0x02 \(out of paper\)\)$"], 0),
    # The register refuses the cash for the paper with an error byte and a
    # status bit: its cash sum, read before and after, did not move.
    ("paper out during cash-in", ["cash-in", "5000"], "set paper=out", 1,
     OPEN + [CASH_SUM, (0x10, b"\x88\x13\x00\x00"), CASH_SUM],
     [r"^tavro-cli: cash-in failed: error 13 В фискальном регистраторе закончилась бумага\. "
      r"\(register error byte 2, status 0x02 \(out of paper\)\)$"], 0),
    ("nak", ["feed"], "nak cmd=0x0E", 1, OPEN + [(0x0E, b"")], [r"^tavro-cli: feed failed: " + PROTOCOL], 0),
    ("bad checksum", ["drawer"], "badchecksum cmd=0x1D", 1, OPEN + [(0x1D, b"")],
     [r"^tavro-cli: drawer failed: " + PROTOCOL], 0),
    ("truncated answer", ["drawer"], "truncated cmd=0x1D", 1, OPEN + [(0x1D, b"")],
     [r"^tavro-cli: drawer failed: " + PROTOCOL], 3.0),
    ("status bits", ["feed"], "status=0x02 cmd=0x0E", 1, OPEN + [(0x0E, b"")],
     [r"^tavro-cli: feed failed: error 13 В фискальном регистраторе закончилась бумага\. "
      r"\(register status 0x02 \(out of paper\)\)$"], 0),
    ("error byte and status bits", ["feed"], "error=16 status=0x80 cmd=0x0E", 1, OPEN + [(0x0E, b"")],
     [r"^tavro-cli: feed failed: error 16 Данная операция не может быть выполнена в текущем режиме работы "
      r"регистратора\. \(register error byte 16, status 0x80 \(operation denied\)\)$"], 0),
    ("error stops the run", ["feed", "x-report", "1", "drawer"], "error=21 cmd=0x09", 1,
     OPEN + [(0x0E, b""), (0x09, b"\x01\x00")],
     [r"^tavro-cli: command 2 \(x-report\) failed: error 17 Неверный пароль\. \(register error byte 21\)$"], 0),
    # A refused item line: the object asks the register whether the receipt
    # is still open, and the technician still sees the item's error.
    ("item refused", ["begin", "sale", "A", "1", "100", "1"], "error=28 cmd=0x12", 1,
     OPEN + [(0x12, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00"), STATUS],
     [r"^tavro-cli: command 2 \(sale\) failed: error 35 Данные товара отличаются от сохраненных ранее\. "
      r"\(register error byte 28\)$"], 0),
    # The register falls silent in the middle of a receipt: the run stops
    # at that command after the wait, the object asks the register once more
    # whether the receipt is open, and nothing after it is sent.
    ("silence in a receipt", ["begin", "sale", "A", "1", "100", "1", "pay", "3", "0"], "silence cmd=0x12", 1,
     OPEN + [(0x12, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00"), STATUS],
     [r"^tavro-cli: command 2 \(sale\) failed: " + NO_ANSWER], 3.0),
    ("nak on a payment", ["begin", "sale", "A", "1", "100", "1", "pay", "3", "0"], "nak cmd=0x14", 1,
     OPEN + [(0x12, b"\x01\x00\x00\x00\x64\x00\x00\x00\x81\x01A\x00\x00\x00\x00"),
             (0x14, b"\x03\x00\x00\x00\x80\x00"), STATUS],
     [r"^tavro-cli: command 3 \(pay\) failed: " + PROTOCOL], 0),
    ("read-memory without an answer", ["read-memory", "0x10", "0x301B", "2"], "silence", 1,
     [(0x1C, b"\x1B\x30\x10\x02")], [r"^tavro-cli: read-memory failed: drNoAnswer$"], 3.0),
]

# Bad command lines: a usage message, exit code 2, nothing sent.
USAGE_CASES = [
    ("no port", ["feed"], r"--port is missing"),
    ("port not a number", ["--port", "x1", "feed"], r"--port 'x1' is not a number"),
    ("port out of range", ["--port", "256", "feed"], r"--port '256' is out of range"),
    ("baud not supported", ["--port", "{port}", "--baud", "14400", "feed"], r"--baud '14400'"),
    ("no command", ["--port", "{port}"], r"no command given"),
    ("unknown command", ["--port", "{port}", "print-money"], r"unknown command 'print-money'"),
    ("missing argument", ["--port", "{port}", "x-report"], r"x-report needs PASS"),
    ("password not a number", ["--port", "{port}", "x-report", "12a"], r"x-report PASS '12a' is not a number"),
    ("password too big", ["--port", "{port}", "z-report", "65536"], r"out of range 0\.\.65535"),
    ("negative password", ["--port", "{port}", "z-report", "-1"], r"is not a number"),
    ("time with letters", ["--port", "{port}", "set-time", "12ab56"], r"six digits HHMMSS"),
    ("time short", ["--port", "{port}", "set-time", "1234"], r"six digits HHMMSS"),
    ("hour 24", ["--port", "{port}", "set-time", "240000"], r"not a time of day"),
    ("month 13", ["--port", "{port}", "set-date", "011326"], r"not a date"),
    ("month 13 of eight digits", ["--port", "{port}", "set-date", "01132026"], r"not a date"),
    ("date of seven digits", ["--port", "{port}", "set-date", "0101202"], r"eight digits DDMMYYYY \(or six DDMMYY\)"),
    ("memory area refused", ["--port", "{port}", "read-memory", "0x19", "0", "1"], r"not a memory area"),
    ("memory count 0", ["--port", "{port}", "read-memory", "0x10", "0", "0"], r"out of range 1\.\.127"),
    ("memory count 128", ["--port", "{port}", "read-memory", "0x10", "0", "128"], r"out of range 1\.\.127"),
    ("read-memory with company", ["--port", "{port}", "feed", "read-memory", "0x10", "0", "1"], r"runs alone"),
    ("display not in code page", ["--port", "{port}", "display", "日本"], r"cannot print"),
    ("valid command then bad one", ["--port", "{port}", "feed", "x-report"], r"x-report needs PASS"),
    ("price with a point", ["--port", "{port}", "begin", "sale", "A", "1", "3.50", "1"], r"not a sum in kopecks"),
    ("quantity with four decimals", ["--port", "{port}", "begin", "sale", "A", "1", "350", "1.2345"],
     r"is not a quantity"),
    ("quantity zero", ["--port", "{port}", "begin", "sale", "A", "1", "350", "0"], r"is not a quantity"),
    ("tax group too big", ["--port", "{port}", "begin", "sale", "A", "128", "350", "1"], r"out of range 0\.\.127"),
    ("payment type 4", ["--port", "{port}", "pay", "4", "0"], r"out of range 0\.\.3"),
    ("payment comment of 15", ["--port", "{port}", "pay", "3", "0", "A" * 15], r"longer than 14 characters"),
    ("header text of 37", ["--port", "{port}", "head-text", "A" * 37], r"longer than 36 characters"),
    ("report date of six digits", ["--port", "{port}", "date-report", "011226", "221226", "0"],
     r"eight digits DDMMYYYY"),
    # A pasted page of text gives one short error line, not the page back.
    ("huge text", ["--port", "{port}", "begin", "pay", "3", "0", "Ж" * 20000],
     r"^tavro-cli: pay COMMENT '" + "Ж" * 40 + r"\.\.\.' \(20000 characters\) is longer than 14 characters$"),
    ("negative price", ["--port", "{port}", "begin", "sale", "A", "1", "-350", "1"], r"'-350' is not a sum"),
    ("negative cash", ["--port", "{port}", "cash-out", "-1"], r"'-1' is not a sum"),
    ("sum beyond 32 bits", ["--port", "{port}", "cash-in", "0x100000000"], r"is more than 2147483647"),
    ("unknown option", ["--port", "{port}", "--verbose", "feed"], r"unknown option '--verbose'"),
    ("option of another command", ["--port", "{port}", "feed", "--right"], r"feed has no option '--right'"),
    ("port after the command", ["feed", "--port", "{port}"], r"--port must come before the first command"),
    # The object's ranges, checked before the port is touched.
    ("cashier number 256", ["--port", "{port}", "cashier", "256", "0", "A"], r"out of range 0\.\.255"),
    ("cashier password 256", ["--port", "{port}", "cashier", "1", "256", "A"], r"out of range 0\.\.255"),
    ("article beyond 31 bits", ["--port", "{port}", "begin", "sale", "A", "1", "100", "1", "0x80000000"],
     r"out of range 0\.\.2147483647"),
    ("quantity beyond 24 bits", ["--port", "{port}", "begin", "sale", "A", "1", "100", "16777216"],
     r"is not a quantity \(1\.\.16777215"),
    ("report number beyond 16 bits", ["--port", "{port}", "number-report", "1", "65536", "0"],
     r"out of range 0\.\.65535"),
    ("report numbers backwards", ["--port", "{port}", "number-report", "5", "1", "0"], r"FROM '5' is after TO '1'"),
    ("report date of 1999", ["--port", "{port}", "date-report", "31121999", "01012000", "0"],
     r"is not a year of 2000\.\.2099"),
    ("report date 29 February 2025", ["--port", "{port}", "date-report", "29022025", "01032025", "0"],
     r"'29022025' is not a date"),
    ("sum beyond 31 bits", ["--port", "{port}", "cash-in", "2147483648"], r"is more than 2147483647"),
]


# Why a port nobody serves did not open, after the driver's error 4: the
# COM device is missing on Windows; natively an unmapped number names no
# line at all.
CLOSED_PORT_REASON = {
    False: r"\(COM254 did not open: system error \d+.*\)$",
    True: r"\(COM254 is not mapped: add a line 'COM254 = /dev/ttyUSB0' \(or HOST:PORT\) to "
          r"~/\.config/tavro/ports\.conf or /etc/tavro/ports\.conf\)$",
}


class Run:
    def __init__(self, tool):
        self.tool = tool
        self.failures = []

    def check(self, name, condition, detail):
        if not condition:
            self.failures.append(f"{name}: {detail}")

    def cli_run(self, args, timeout=60):
        return self.tool.cli(args, timeout=timeout)

    def check_output(self, name, text, patterns, label):
        lines = text.splitlines()
        for pattern in patterns:
            self.check(name, any(re.search(pattern, line) for line in lines),
                       f"{label} has no line matching {pattern!r}:\n{text}")

    def check_frames(self, name, sim, expected):
        got = [(f.cmd, bytes(f.data)) for f in sim.frames()]
        self.check(name, got == expected, f"frames {fmt(got)} != {fmt(expected)}")
        return sim.frames()

    def exchange(self):
        with self.tool.simulator() as sim:
            today = sim.clock().date()
            cases = [case for entry in EXCHANGE_CASES for case in (entry(today) if callable(entry) else [entry])]
            for name, args, rc, frames, out, err, raw in cases:
                sim.clear_frames()
                code, stdout, stderr = self.cli_run(["--port", str(sim.port)] + args)
                self.check(name, code == rc, f"exit code {code} != {rc}; stderr: {stderr}")
                got = self.check_frames(name, sim, frames)
                if raw is not None and len(got) > raw[0]:
                    self.check(name, bytes(got[raw[0]].raw) == raw[1],
                               f"raw request {bytes(got[raw[0]].raw).hex(' ')} != {raw[1].hex(' ')}")
                self.check_output(name, stdout, out, "stdout")
                self.check_output(name, stderr, err, "stderr")
                if rc != 0:
                    self.check(name, len(stderr.splitlines()) == 1, f"a failure in more than one line: {stderr}")
                if not err:
                    # Success is quiet: no note of a receipt left open either.
                    self.check(name, stderr.strip() == "", f"unexpected stderr: {stderr}")
            # What reached the paper and the display.
            tape = sim.tape()
            for text in ("X-ОТЧЕТ", "|" + " " * 17 + "ABC|", "|ИТОГО|", "1.500 x 45.00", "СДАЧА                         126.50",
                         "ЧЕК ВОЗВРАТА", "ЧЕК АННУЛИРОВАН", "Магазин", "КРАТКИЙ ОТЧЕТ ЗА ПЕРИОД"):
                self.check("tape", text in tape, f"the tape has no {text!r}:\n{tape}")
        for firmware, shown, level, item in FIRMWARE_CASES:
            name = f"firmware {firmware}"
            with self.tool.simulator(firmware=firmware) as sim:
                code, stdout, stderr = self.cli_run(["--port", str(sim.port), "status", "taxes", "begin",
                                                     "sale", LONG_NAME, "1", "100", "1", "7", "cancel"])
                self.check(name, code == 0, f"exit code {code}; stderr: {stderr}")
                self.check_output(name, stdout, [rf"^firmware version: +{shown}$",
                                                 rf"^protocol level: +{level}$"], "stdout")
                groups = [line for line in stdout.splitlines() if line.startswith("tax group ")]
                self.check(name, len(groups) == (6 if level == "0" else 5), f"tax groups shown: {groups}")
                items = [f for f in sim.frames() if f.cmd == 0x12]
                expected = b"\x01\x00\x00\x00\x64\x00\x00\x00\x81" + bytes([len(item) - (4 if level != "0" else 2)]) + item
                self.check(name, len(items) == 1 and items[0].data == expected,
                           f"item line {[f.data.hex(' ') for f in items]} != {expected.hex(' ')}")
        # The identity and the status bits as the register reports them; a
        # fiscalised register keeps its date.
        name = "fiscalised register with paper out"
        with self.tool.simulator(extra_args=["--serial", "АБ12345678", "--fiscal-number", "9900000077",
                                             "--fiscal"]) as sim:
            sim.set("paper", "out")
            code, stdout, stderr = self.cli_run(["--port", str(sim.port), "status"])
            self.check(name, code == 0, f"exit code {code}; stderr: {stderr}")
            self.check_output(name, stdout, [r"^serial number: +АБ12345678$", r"^fiscal number: +9900000077$",
                                             r"^fiscal mode: +yes$", r"^register flags: +out of paper$"],
                              "stdout")
            sim.set("paper", "ok")
            sim.clear_frames()
            code, stdout, stderr = self.cli_run(["--port", str(sim.port), "set-date", "311226"])
            self.check(name, code == 1, f"set-date exit code {code}")
            self.check_frames(name, sim, OPEN + [STATUS])
            self.check_output(name, stderr, [r"^tavro-cli: set-date failed: error 28 Операция может быть выполнена "
                                             r"только до фискализации регистратора\.$"], "stderr")

    def faults(self):
        for name, args, fault, rc, frames, err, least in FAULT_CASES:
            with self.tool.simulator() as sim:
                sim.fault(fault)
                started = time.monotonic()
                code, stdout, stderr = self.cli_run(["--port", str(sim.port)] + args)
                elapsed = time.monotonic() - started
                self.check(name, code == rc, f"exit code {code} != {rc}; stderr: {stderr}")
                self.check_frames(name, sim, frames)
                self.check_output(name, stderr, err, "stderr")
                self.check(name, len(stderr.splitlines()) == 1, f"a failure in more than one line: {stderr}")
                self.check(name, elapsed >= least, f"took {elapsed:.2f} s, less than {least} s")
        # A port nobody serves: the open fails with one clear line.
        code, stdout, stderr = self.cli_run(["--port", "254", "feed"])
        self.check("closed port", code == 1, f"exit code {code}; stderr: {stderr}")
        self.check_output("closed port", stderr,
                          [r"^tavro-cli: cannot open COM254: error 4 Не удалось открыть порт\. " +
                           CLOSED_PORT_REASON[self.tool.native]], "stderr")

    def usage(self):
        code, stdout, stderr = self.cli_run(["--help"])
        self.check("help", code == 0, f"exit code {code}")
        self.check_output("help", stdout, [r"^usage: tavro-cli --port N", r"^  read-memory AREA ADDR COUNT"],
                          "stdout")
        with self.tool.simulator() as sim:
            for name, args, pattern in USAGE_CASES:
                sim.clear_frames()
                args = [a.replace("{port}", str(sim.port)) for a in args]
                code, stdout, stderr = self.cli_run(args)
                self.check(name, code == 2, f"exit code {code} != 2; stderr: {stderr}")
                self.check_output(name, stderr, [pattern, r"^usage: tavro-cli"], "stderr")
                self.check(name, sim.frames() == [], "a request was sent for a bad command line")


def fmt(frames):
    return "[" + ", ".join(f"{cmd:02X}:{data.hex(' ')}" for cmd, data in frames) + "]"


def main():
    args = sys.argv[1:]
    if len(args) == 6 and args[1] == "--wine":
        tool = WineTool(*args[2:])
    elif len(args) == 5 and args[1] == "--native" and args[2] in ("pty", "tcp"):
        tool = NativeTool(args[3], args[4], line=args[2])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    group = args[0]
    run = Run(tool)
    getattr(run, group)()
    for failure in run.failures:
        print("FAIL " + failure)
    print(f"{group}: {len(run.failures)} failure(s)")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
