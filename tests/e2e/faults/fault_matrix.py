#!/usr/bin/env python3
"""The fault matrix, end to end: the automation server registered with
regsvr32, one JScript client under cscript (fault_client.js) running every
row against the register simulator. A row is one fault the register shows
(a line fault, an answer too short to prove anything, an echo of the
request, an error byte, status bits, or an error byte together with status
bits) crossed with one of the operations a till depends on: an item line,
the payment closing a receipt, cash in, cash out, the Z report, the X report
and the status query. Each row states what the client must see (ErrorCode
and its message), and every row checks against the register's cash sum, Z
counter, receipt numbers and tape that:

- a request the register did not carry out never reads as done (S_OK with
  ErrorCode 0), and an operation reported done was carried out exactly once;
- a cash movement, Z report or payment the register carried out never reads
  as failed (a retry would do it twice); only an item line may, and the
  guide's way out (Reset cancels the receipt) then leaves nothing sold;
- Reset afterwards succeeds and leaves object and register in step: no
  receipt open on either side.

Most of the time goes to the driver's 3 s byte wait on the rows whose
register stays silent, so the rows are dealt round-robin to a few clients
that run side by side, each on its own simulator and port (--clients); one
registration of the server serves them all.

usage: fault_matrix.py --wine-run W --sim S --prefix P --server DLL
                       --regsvr32 EXE --cscript EXE [--only REGEX] [--clients N]
"""
import argparse
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (add_registration_options, Failures, scratch_folder, server_registration, Simulator,  # noqa: E402
                        windows_path, WindowsProgram)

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
OPERATIONS = {"item": 0x12, "payment": 0x14, "cashin": 0x10, "cashout": 0x18, "zreport": 0x0D,
              "xreport": 0x09, "status": 0x00}
ORDER = ("item", "payment", "cashin", "cashout", "zreport", "xreport", "status")
# Operations whose effect the register's evidence proves: settled by it
# whatever the line did.
PROVEN = ("payment", "cashin", "cashout", "zreport")


def each(code, **exceptions):
    """The code every operation must report, with exceptions by operation."""
    return {op: exceptions.get(op, code) for op in ORDER}


def carried(code):
    """A fault after which the register carried the request out: what the
    evidence proves is done, the rest keeps the line's code."""
    return each(code, **{op: 0 for op in PROVEN})


# What the register sends, and what the client must see for each operation.
# A payment that covers the total closes the receipt; when the register
# carried it out but its answer could not be read, the status re-read finds
# the receipt closed and the payment counts as done (code 0); cash in, cash
# out and the Z report read the cash sum or the Z counter again. The status
# query reads the register's state whatever status bits it carries.
LINE_FAULTS = [
    ("silence", each(7)),
    ("nak", each(5)),
    # SYN in the lead position and a frame after it, no ACK: the register
    # is busy and did not take the request.
    ("busy", each(6)),
    ("badchecksum", carried(5)),
    ("badseq", carried(5)),
    ("badcmd", carried(5)),
    ("truncated", carried(5)),
    ("oversize", carried(5)),
    # Answers that carry neither the request's sequence and command nor a
    # status byte, and the request itself echoed by the line: they prove
    # nothing, so the evidence decides.
    ("short", carried(5)),
    ("bare", carried(5)),
    ("echo", carried(5)),
    # The answer comes half a second after the driver's 3 s wait ran out.
    # The evidence read that follows may meet the late answer first, and is
    # asked again.
    ("delay=3500", carried(7)),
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

# Status bits without an error byte: the register carried the request out
# and says what state it is in. Reads return their data; an item line's and a
# payment's own whole answer is proof; the X report has no evidence and
# keeps the status code.
FAULTS = (LINE_FAULTS
          + [("error=%d" % b, each(c)) for b, c in ERROR_BYTES.items()]
          + [("status=0x%02x" % b, each(0, xreport=c)) for b, c in STATUS_BITS.items()]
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


# A client that says nothing for this long is stuck: the slowest row waits
# 3.5 s for its answer, and the client polls for the test's reply.
CLIENT_QUIET_LIMIT = 60.0


def run_client(f, args, rows, label, opened):
    """One cscript client running `rows` in turn on its own simulator; sets
    `opened` once it has opened the printer, or failed before that."""
    folder = scratch_folder("tavro-faults-")
    with open(os.path.join(folder, "rows.txt"), "w") as out:
        out.write("".join(row["op"] + "\r\n" for row in rows))
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fault_client.js")
    with Simulator(args.sim, args.prefix, extra_args=["--report-ms", "100"]) as sim:
        # Room for every cash out of the matrix.
        sim.set("cash", "100000000")
        with WindowsProgram(args.wine_run, args.cscript, ["//nologo", windows_path(client),
                                                          sim.port, windows_path(folder)]) as proc:
            try:
                run_rows(f, sim, proc, rows, folder, label, opened)
            finally:
                opened.set()


def run_rows(f, sim, proc, rows, folder, label, opened):
    """Answers the client's lines (read from its output file) row by row."""
    frames_before = 0
    row = None
    done = 0
    nan_seen = 0
    while True:
        index = proc.wait_for_line(lambda line: True, CLIENT_QUIET_LIMIT, start=done)
        if index is None:
            f.check("client %s" % label, False, "the client ended (exit code %s) or said nothing for"
                    " %.0f s: %s %s" % (proc.poll(), CLIENT_QUIET_LIMIT, proc.lines()[-3:], proc.stderr()))
            break
        line = proc.lines()[index]
        done = index + 1
        words = line.split()
        if not words:
            continue
        if words[0] == "OPEN":
            f.check("open", "code=0 " in line, "Open failed: " + line)
            opened.set()
        elif words[0] == "BEFORE":
            row = rows[int(words[1])]
            m = ROW.match(line)
            f.check(row["name"], m and m.group(3) == "0", "setting up the row failed: " + line)
        elif words[0] == "ARM":
            frames_before = len(sim.frames())
            row["before"] = (sim.state(), sim.tape())
            sim.fault("%s cmd=0x%02x" % (row["fault"], OPERATIONS[row["op"]]))
            open(os.path.join(folder, "go%s.arm" % words[1]), "w").close()
        elif words[0] == "OP":
            row["seen"] = line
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
        elif words[0] == "NAN":
            # JScript reports the overflow as its run-time error 6 or as
            # the dispatch error itself.
            f.check("nan " + words[1], words[2] in ("800a0006", "8002000a"),
                    "a number without a value was not refused: " + line)
            nan_seen += 1
        elif words[0] == "CANCEL":
            f.check("cancel after begin", "code=0 " in line and line.endswith("|sales=0"),
                    "cancel with nothing on the register: " + line)
        elif words[0] == "AFTERCANCEL":
            f.check("cancel after begin", "code=0 " in line, "cash in after the cancel: " + line)
        elif words[0] == "EXCEPTION":
            f.check(row["name"] if row else "client %s" % label, False,
                    "the client got a script error: " + line)
        elif words[0] in ("END", "TIMEOUT"):
            f.check("client %s" % label, words[0] == "END", line)
            break
    f.check("client %s" % label, proc.wait(10) is not None, "cscript still running 10 s after its last row")
    f.check("nan %s" % label, nan_seen == 3, "the client ran %d of the 3 cases" % nan_seen)
    # Nothing of them reached the register: no item line, no cash out, and
    # the only cash in after the last row is the 1.00 after the cancel.
    tail = [fr for fr in sim.frames() if fr.cmd in (0x10, 0x18, 0x12)][-1:]
    f.check("nan %s" % label, tail and tail[0].cmd == 0x10 and tail[0].data[:4] == bytes([100, 0, 0, 0]),
            "the last money request was %s" % tail)


def run_matrix(f, args, rows):
    started = time.monotonic()
    clients = max(1, min(args.clients, len(rows)))
    slices = [rows[i::clients] for i in range(clients)]
    errors = []
    # The clients start one after the other, each once the one before has
    # opened its printer: of four script hosts started at the same moment,
    # one has ended without a word under load.
    opened = [threading.Event() for _ in range(clients)]

    def run(n):
        try:
            if n > 0:
                opened[n - 1].wait(CLIENT_QUIET_LIMIT)
            run_client(f, args, slices[n], "%d" % n, opened[n])
        except Exception as e:  # reported below, with the other clients' checks
            errors.append(e)
        finally:
            opened[n].set()

    threads = [threading.Thread(target=run, args=(n,)) for n in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for e in errors:
        f.check("client", False, "a client's run failed: %r" % e)
    missing = [r["name"] for r in rows if "seen" not in r]
    f.check("client", not missing, "rows the client never ran: %s" % missing[:5])
    print("fault matrix: %d rows on %d clients in %.0f s" % (len(rows), clients, time.monotonic() - started))


def check_operation(f, sim, row, m, frames_before, line):
    name = row["name"]
    if not f.check(name, m is not None, "unreadable client line: " + line):
        return
    code, message = int(m.group(3)), m.group(5)
    want = row["code"]
    if not f.check(name, code == want and message == MESSAGES.get(want),
                   "client saw %d %r, expected %d %r" % (code, message, want, MESSAGES.get(want))):
        for fr in sim.frames()[frames_before:]:
            print("    frame: %s" % " ".join("%s=%s" % kv for kv in sorted(fr.fields.items())
                                             if kv[0] in ("seq", "cmd", "executed", "lead", "fault", "answer", "t")))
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
    check_evidence(f, sim, row, code, executed)
    # Let the late answer reach the line before Reset: after a delay, and
    # after an echo, which the driver took for the answer while the register
    # was still at work on the request.
    if row["fault"].startswith("delay") or row["fault"] == "echo":
        time.sleep(0.6)


# What each operation leaves in the register's memory and on its tape.
TAPE_MARKS = {"item": "Bread", "payment": "ИТОГО", "cashin": "СЛУЖЕБНЫЙ ВНОС",
              "cashout": "СЛУЖЕБНАЯ ВЫДАЧА", "zreport": "Z-ОТЧЕТ", "xreport": "X-ОТЧЕТ"}


def check_evidence(f, sim, row, code, executed):
    """The register's cash sum, Z counter, receipt numbers and tape against
    what the client was told."""
    name, op = row["name"], row["op"]
    before, tape_before = row["before"]
    after, tape = sim.state(), sim.tape()
    new_tape = tape[len(tape_before):] if tape.startswith(tape_before) else tape
    cash = int(after["cash"]) - int(before["cash"])
    z = int(after["z_next"]) - int(before["z_next"])
    # Receipt numbers count in packed BCD: a change is a closed receipt.
    sold = int(after["sales_number"] != before["sales_number"])
    # The payment of 100.00 for 89.90 leaves the total in the drawer.
    want = {"cashin": (2500, 0, 0), "cashout": (-2500, 0, 0), "zreport": (0, 1, 0),
            "payment": (8990, 0, 1)}
    moved = (cash, z, sold)
    if op in want:
        done = moved == want[op]
        f.check(name, moved in (want[op], (0, 0, 0)),
                "the register moved by %s, not by the operation %s or nothing" % (moved, want[op]))
        f.check(name, done == executed, "the register's evidence %s disagrees with its record "
                "(executed=%d)" % (moved, executed))
        # Told done exactly when it was done: a retry then repeats nothing.
        f.check(name, (code == 0) == done,
                "client told %d, but the register %s it" % (code, "did" if done else "did not do"))
    else:
        f.check(name, moved == (0, 0, 0), "the register moved by %s" % (moved,))
    mark = TAPE_MARKS.get(op)
    if mark:
        printed = new_tape.count(mark)
        f.check(name, printed <= 1, "%r printed %d times" % (mark, printed))
        if code == 0:
            f.check(name, printed == 1, "reported done, but %r is not on the tape" % mark)
        elif op in PROVEN:
            f.check(name, printed == 0, "reported failed, but %r is on the tape" % mark)


def main():
    p = argparse.ArgumentParser()
    for name in ("wine-run", "sim", "prefix", "server", "cscript"):
        p.add_argument("--" + name, required=True)
    add_registration_options(p)
    p.add_argument("--only", help="run only the rows whose name matches")
    p.add_argument("--clients", type=int, default=4, help="clients running side by side")
    args = p.parse_args()
    f = Failures()
    with server_registration(f, args) as registered:
        if not registered:
            return 1
        run_matrix(f, args, rows_to_run(args.only))
    print("fault matrix: %d failed checks" % f.count)
    return 1 if f.count else 0


if __name__ == "__main__":
    sys.exit(main())
