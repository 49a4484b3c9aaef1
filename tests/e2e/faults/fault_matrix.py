#!/usr/bin/env python3
"""The fault matrix, end to end: the automation server registered with
regsvr32, one JScript client under cscript (fault_client.js) running every
row against the register simulator. A row is one fault the register shows
(a line fault, an error byte, status bits, or an error byte together with
status bits) crossed with one of the operations a till depends on: an item
line, the payment closing a receipt, cash in, the X report and the status
query. Each row states what the client must see (ErrorCode and its
message), and every row checks that:

- a request the register did not carry out never reads as done (S_OK with
  ErrorCode 0), and an operation reported done was carried out;
- Reset afterwards succeeds and leaves object and register in step: no
  receipt open on either side.

usage: fault_matrix.py --wine-run W --sim S --prefix P --server DLL
                       --regsvr32 EXE --cscript EXE [--only REGEX]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import Failures, Simulator, run_windows  # noqa: E402

MESSAGES = {
    0: "Операция выполнена успешно.",
    1: "Неожиданная ошибка.",
    5: "Ошибка обмена данными с фискальным регистратором.",
    6: "Фискальный регистратор занят.",
    7: "Фискальный регистратор не отвечает.",
    9: "Фискальному регистратору передана слишком длинная строка.",
    12: "Ошибка фискального регистратора.",
    13: "В фискальном регистраторе закончилась бумага.",
    14: "Сбой фискальной памяти регистратора.",
    15: "Нет места в фискальной памяти регистратора.",
    16: "Данная операция не может быть выполнена в текущем режиме работы регистратора.",
    17: "Неверный пароль.",
    18: "Превышен предел на количество записей в чеке.",
    19: "Ошибка переполнения регистров регистратора.",
    20: "Недостаточно денег в денежном ящике.",
    21: "Текущая дана регистратора меньше даты последнего Z-отчета.",
    22: "Операция не может быть выполнена, поскольку открыт чек выплаты.",
    23: "Операция не может быть выполнена, поскольку открыт чек реализации.",
    24: "Чек не открыт.",
    25: "Выполнение данной операции возможно только после печати Z-отчета.",
    26: "Нет чеков.",
    27: "Сдача невозможна при заданном виде оплаты.",
    29: "Неправильная дата или ошибка часов регистратора.",
    30: "Ошибка дисплея покупателя.",
    31: "Превышена продолжительность смены.",
    32: "Функция не существует либо запрещена в данном режиме.",
    35: "Данные товара отличаются от сохраненных ранее.",
}

# The operations and the command each sends to the register.
OPERATIONS = {"item": 0x12, "payment": 0x14, "cashin": 0x10, "xreport": 0x09, "status": 0x00}
ORDER = ("item", "payment", "cashin", "xreport", "status")


def each(code, **exceptions):
    """The code every operation must report, with exceptions by operation."""
    return {op: exceptions.get(op, code) for op in ORDER}


# What the register sends, and what the client must see for each operation.
# A payment that covers the total closes the receipt; when the register
# carried it out but its answer could not be read, the status re-read finds
# the receipt closed and the payment counts as done (code 0). The status
# query reads the register's state whatever status bits it carries.
LINE_FAULTS = [
    ("silence", each(7)),
    ("nak", each(5)),
    # SYN in the lead position and a frame after it, no ACK: the register
    # is busy and did not take the request.
    ("busy", each(6)),
    ("badchecksum", each(5, payment=0)),
    ("badseq", each(5, payment=0)),
    ("badcmd", each(5, payment=0)),
    ("truncated", each(5, payment=0)),
    ("oversize", each(5, payment=0)),
    # The answer comes half a second after the driver's 3 s wait ran out. A
    # payment's status re-read then meets the late answer instead of its own
    # and learns nothing, so the payment stays failed.
    ("delay=3500", each(7)),
    # ACK at once, then SYN bytes every half second for 3.5 s before the
    # answer: a register that works long keeps the line alive, and the
    # answer is taken.
    ("slow=3500", each(0)),
]
# Error byte -> ErrorCode, for every byte the register sends, and a few more
# of the object's table.
ERROR_BYTES = {1: 12, 2: 13, 4: 14, 8: 15, 16: 16, 20: 9, 21: 17, 22: 5, 23: 5, 24: 5, 28: 35,
               31: 18, 32: 19, 33: 19, 35: 20, 36: 21, 37: 22, 38: 23, 39: 24, 41: 25, 42: 26,
               43: 27, 44: 16, 46: 1}
# Status bit -> ErrorCode; the register carries the request out.
STATUS_BITS = {0x01: 12, 0x02: 13, 0x04: 15, 0x08: 29, 0x10: 30, 0x20: 31, 0x40: 12, 0x80: 32}

FAULTS = (LINE_FAULTS
          + [("error=%d" % b, each(c)) for b, c in ERROR_BYTES.items()]
          + [("status=0x%02x" % b, each(c, payment=0, status=0)) for b, c in STATUS_BITS.items()]
          # A refusal together with status bits is still a refusal: the
          # operation was not carried out and must not read as done.
          + [("error=35 status=0x20", each(20)), ("error=24 status=0x80", each(5)),
             ("error=2 status=0x02", each(13))])

# Refusals: the register does not carry the request out.
REFUSING = re.compile(r"^(silence|nak|busy|error=)")

ROW = re.compile(r"^(OP|RESET|BEFORE) (\d+) code=(-?\d+) status=(\d+) message=(.*?)(?:\|sales=(\d))?$")


def rows_to_run(only):
    rows = []
    for fault, codes in FAULTS:
        for op in ORDER:
            name = "%s %s" % (op, fault)
            if only and not re.search(only, name):
                continue
            rows.append({"name": name, "op": op, "fault": fault, "code": codes[op]})
    return rows


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_matrix(f, args, rows):
    folder = tempfile.mkdtemp(prefix="tavro-faults-")
    with open(os.path.join(folder, "rows.txt"), "w") as out:
        out.write("".join(row["op"] + "\r\n" for row in rows))
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fault_client.js")
    with Simulator(args.sim, args.prefix, extra_args=["--report-ms", "100"]) as sim:
        proc = subprocess.Popen([args.wine_run, args.cscript, "//nologo", windows_path(client),
                                 str(sim.port), windows_path(folder)],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
        started = time.monotonic()
        frames_before = 0
        row = None
        seen = {}
        for raw in proc.stdout:
            line = raw.decode("cp866", "replace").rstrip("\r\n")
            words = line.split()
            if not words:
                continue
            if words[0] == "OPEN":
                f.check("open", "code=0 " in line, "Open failed: " + line)
            elif words[0] == "BEFORE":
                row = rows[int(words[1])]
                m = ROW.match(line)
                f.check(row["name"], m and m.group(3) == "0", "setting up the row failed: " + line)
            elif words[0] == "ARM":
                frames_before = len(sim.frames())
                sim.fault("%s cmd=0x%02x" % (row["fault"], OPERATIONS[row["op"]]))
                open(os.path.join(folder, "go%s.arm" % words[1]), "w").close()
            elif words[0] == "OP":
                seen[row["name"]] = line
                check_operation(f, sim, row, ROW.match(line), frames_before, line)
                sim.clear_faults()
                open(os.path.join(folder, "go%s.reset" % words[1]), "w").close()
            elif words[0] == "RESET":
                m = ROW.match(line)
                f.check(row["name"], m and m.group(3) == "0" and m.group(6) == "0",
                        "Reset did not bring the object back (no receipt, code 0): " + line)
                state = sim.state()
                f.check(row["name"], state.get("receipt") == "none",
                        "register still has a receipt open after Reset: %s" % state)
                open(os.path.join(folder, "go%s.next" % words[1]), "w").close()
            elif words[0] == "EXCEPTION":
                f.check(row["name"], False, "the client got a script error: " + line)
            elif words[0] in ("END", "TIMEOUT"):
                f.check("client", words[0] == "END", line)
        proc.wait()
        missing = [r["name"] for r in rows if r["name"] not in seen]
        f.check("client", not missing, "rows the client never ran: %s" % missing[:5])
        print("fault matrix: %d rows in %.0f s" % (len(rows), time.monotonic() - started))


def check_operation(f, sim, row, m, frames_before, line):
    name = row["name"]
    if not f.check(name, m is not None, "unreadable client line: " + line):
        return
    code, message = int(m.group(3)), m.group(5)
    want = row["code"]
    f.check(name, code == want and message == MESSAGES.get(want),
            "client saw %d %r, expected %d %r" % (code, message, want, MESSAGES.get(want)))
    # The register's record of the request: wait for it (a late answer is
    # recorded once it has gone out).
    deadline = time.monotonic() + 5
    while True:
        mine = [fr for fr in sim.frames()[frames_before:] if fr.cmd == OPERATIONS[row["op"]]]
        if mine or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if not f.check(name, len(mine) == 1, "the register got %d requests of the operation" % len(mine)):
        return
    executed = mine[0].fields.get("executed") == "1"
    if REFUSING.match(row["fault"]):
        f.check(name, not executed, "the register carried out a refused request")
    if code == 0:
        f.check(name, executed, "reported done, but the register did not carry it out")
    if row["fault"].startswith("delay"):
        time.sleep(0.6)  # let the late answer reach the line before Reset


def main():
    p = argparse.ArgumentParser()
    for name in ("wine-run", "sim", "prefix", "server", "regsvr32", "cscript"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--only", help="run only the rows whose name matches")
    args = p.parse_args()
    f = Failures()
    rc, out, err = run_windows(args.wine_run, args.regsvr32, ["/s", windows_path(args.server)])
    if not f.check("registration", rc == 0, "regsvr32 exit code %s: %s %s" % (rc, out, err)):
        return 1
    try:
        run_matrix(f, args, rows_to_run(args.only))
    finally:
        run_windows(args.wine_run, args.regsvr32, ["/u", "/s", windows_path(args.server)])
    print("fault matrix: %d failed checks" % f.count)
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main())
