#!/usr/bin/env python3
"""tavro-hub end to end, tavro-hub.exe under Wine or the native tavro-hub
(--native, its registers on ptys or, with --line tcp, on the simulator's
TCP port), against the register simulator, with curl and Python's urllib
as the clients.

Cases: the exactly-once table (the same Idempotency-Key twice, by two
clients at once, with the payment's answer lost, with the line dead in the
middle of the receipt, with the hub killed between "sent" and "answered"),
each row checking that the simulator's tape shows the sale once; two
registers side by side, one in a long report while the other sells; bad
requests as a table (status, error shape, nothing on the tape); reports,
cash movements, day registers, taxes and clock; the request
limits (slow client, CORS); configurations the hub refuses; the API
description against the routes the hub serves.

usage: hub_e2e.py --group NAME --all-groups 'A;B;..' --wine-run W --sim S --prefix P
                  --hub EXE --openapi YAML --cli TAVRO-CLI
       hub_e2e.py --native [--line pty|tcp] --group NAME --all-groups 'A;B;..' --sim S
                  --hub TAVRO-HUB --openapi YAML
"""
import argparse
import csv
import errno
import io
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hubharness  # noqa: E402
from hubharness import (TOKEN, Failures, Hub, MODE, Simulator, curl, host_path, hub_holds, native_env,  # noqa: E402
                        native_sim_args, note_line, program, sale, scratch_folder)
import simharness  # noqa: E402  (the protocol's framing, for a program beside the hub)

PAYMENT = 0x14
CLOSED = "ЧЕК ПРОДАЖИ"
CANCELLED = "ЧЕК АННУЛИРОВАН"


def printed_sales(tape, name):
    """Closed sales receipts on the tape that carry a line `name`."""
    count = 0
    for block in re.split(r"={10,}", tape):
        if CLOSED in block and CANCELLED not in block and ("\n%s\n" % name) in block:
            count += 1
    return count


def wait_for_frame(sim, cmd, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(f.cmd == cmd for f in sim.frames()):
            return True
        time.sleep(0.02)
    return False


class Env:
    def __init__(self, args):
        self.args = args

    def sim(self, *extra, state=False):
        # A simulator that opens a TCP line of its own keeps it natively too.
        native = [] if "--tcp" in extra else native_sim_args()
        sim = Simulator(self.args.sim, self.args.prefix, extra_args=list(extra) + native, state=state)
        note_line(sim)
        return sim

    def hub(self, registers, **kw):
        return Hub(self.args.wine_run, self.args.hub, registers, **kw)


def in_background(fn):
    result = {}
    thread = threading.Thread(target=lambda: result.update(answer=fn()))
    thread.start()
    return thread, result


# ---- exactly once ---------------------------------------------------------
# Each row: what happens around the posts of one key; it returns the last
# answer the client got for the key. The tape must show the sale once.

def row_twice(env, sim, hub, item, key):
    c = hub.client()
    first = c.post("/registers/front/receipts", sale(item), key=key)
    second = c.post("/registers/front/receipts", sale(item), key=key)
    ok = first.status == 200 and second.status == 200 and second.json.get("replayed") is True and \
        first.json["receipt_number"] == second.json["receipt_number"]
    return second, ok, "first %r second %r" % (first, second)


def row_two_clients(env, sim, hub, item, key):
    answers = []
    go = threading.Barrier(2)

    def post():
        go.wait()
        answers.append(hub.client().post("/registers/front/receipts", sale(item), key=key))
    threads = [threading.Thread(target=post) for _ in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    numbers = {a.json.get("receipt_number") for a in answers if a.json}
    ok = all(a.status == 200 for a in answers) and len(numbers) == 1
    return answers[-1], ok, "answers %r" % answers


def row_payment_answer_lost(env, sim, hub, item, key):
    # The register closes the receipt, its answers to the payment are cut.
    sim.fault("truncated cmd=0x14 count=always")
    c = hub.client()
    first = c.post("/registers/front/receipts", sale(item), key=key)
    sim.clear_faults()
    again = c.post("/registers/front/receipts", sale(item), key=key)
    ok = first.status in (200, 503) and again.status == 200 and again.json["outcome"] == "closed" and \
        again.json.get("receipt_number") not in (None, "0")
    return again, ok, "first %r again %r" % (first, again)


def row_line_dead(env, sim, hub, item, key):
    # The register stops answering at the payment, before doing it, and
    # answers nothing more until it is back.
    sim.fault("silence cmd=0x14 count=always")
    c = hub.client()
    thread, result = in_background(lambda: c.post("/registers/front/receipts", sale(item), key=key))
    dead = wait_for_frame(sim, PAYMENT)
    sim.fault("silence count=always")
    thread.join()
    first = result["answer"]
    during = c.get("/receipts/" + key)
    sim.clear_faults()
    # The register is back: the key is asked again, then posted again.
    deadline = time.monotonic() + 30
    settled = c.get("/receipts/" + key)
    while settled.json.get("outcome") == "unknown" and time.monotonic() < deadline:
        time.sleep(0.5)
        settled = c.get("/receipts/" + key)
    again = c.post("/registers/front/receipts", sale(item), key=key)
    ok = dead and first.status == 503 and first.json.get("outcome") == "unknown" and \
        during.json.get("outcome") == "unknown" and settled.json.get("outcome") == "cancelled" and \
        again.status == 200 and again.json.get("outcome") == "closed"
    return again, ok, "first %r during %r settled %r again %r" % (first, during, settled, again)


def row_hub_killed(env, sim, hub, item, key):
    # The payment is done and its answer held back; the hub dies meanwhile.
    sim.fault("delay=4000 cmd=0x14")
    c = hub.client()
    c.timeout = 30
    thread, result = in_background(lambda: _swallow(lambda: c.post("/registers/front/receipts", sale(item),
                                                                   key=key)))
    sent = wait_for_frame(sim, PAYMENT)
    hub.kill()
    thread.join()
    time.sleep(4.5)
    # A power loss in the middle of a journal write leaves a frame of the
    # write-ahead log cut short.
    with open(os.path.join(hub.dir, "journal", "journal.db-wal"), "ab") as journal:
        journal.write(b'torn-in-the-mid')
    hub.start()
    c = hub.client()
    status = c.get("/receipts/" + key)
    again = c.post("/registers/front/receipts", sale(item), key=key)
    ok = sent and status.json.get("outcome") == "closed" and again.status == 200 and \
        again.json.get("outcome") == "closed" and again.json.get("receipt_number") == status.json.get(
            "receipt_number")
    return again, ok, "status %r again %r" % (status, again)


def _swallow(fn):
    try:
        return fn()
    except OSError as e:
        return e


def warm(row):
    """The row after a receipt of another key: the hub then takes the
    counter its answer read as the row's counter before, and the row's
    faults must be judged against that."""
    def after_a_receipt(env, sim, hub, item, key):
        first = hub.client().post("/registers/front/receipts", sale("Разогрев"), key=key + "-warm")
        if first.status != 200:
            return first, False, "the receipt before the row: %r" % first
        # The row waits for its own receipt's frames.
        sim.clear_frames()
        return row(env, sim, hub, item, key)
    after_a_receipt.receipts_before = 1
    after_a_receipt.dead_line = row is row_line_dead
    return after_a_receipt


row_line_dead.dead_line = True

EXACTLY_ONCE = [
    ("same key twice", row_twice),
    ("same key by two clients at once", row_two_clients),
    ("payment answer lost, same key again", row_payment_answer_lost),
    ("line dead mid-receipt, register back, key asked again", row_line_dead),
    ("hub killed between sent and answered, restarted", row_hub_killed),
    ("after a receipt: payment answer lost, same key again", warm(row_payment_answer_lost)),
    ("after a receipt: line dead mid-receipt, key asked again", warm(row_line_dead)),
    ("after a receipt: hub killed between sent and answered", warm(row_hub_killed)),
]


def check_exactly_once(f, env, wanted=lambda row: True):
    """The rows of the table that `wanted` takes; the keys and items stay
    those of the row's place in the whole table."""
    for n, (name, row) in enumerate(EXACTLY_ONCE):
        if not wanted(row):
            continue
        item = "Товар %d" % (n + 1)
        key = "sale-%d-%d" % (os.getpid(), n)
        hub = None
        try:
            with env.sim() as sim, env.hub({"front": sim.port}) as hub:
                answer, ok, what = row(env, sim, hub, item, key)
                f.check(name, ok, what)
                tape = sim.tape()
                f.check(name, printed_sales(tape, item) == 1,
                        "the tape shows the sale %d times:\n%s" % (printed_sales(tape, item), tape))
                receipts = 1 + getattr(row, "receipts_before", 0)
                f.check(name, sim.state().get("sales_number") == str(receipts),
                        "register counted %s sales receipts, not %d" % (sim.state().get("sales_number"),
                                                                       receipts))
                # The line is written once the answer is out: allow it a moment.
                line = r" POST /registers/front/receipts key=%s register=front status=\d+ outcome=\w+ ms=\d+"
                deadline = time.monotonic() + 5
                while not re.search(line % re.escape(key), hub.request_log()) and time.monotonic() < deadline:
                    time.sleep(0.1)
                log = hub.request_log()
                f.check(name, re.search(line % re.escape(key), log), "request log lacks the line:\n%s" % log)
        except Exception as e:  # one row's breakage must not hide the others
            f.check(name, False, "raised %r; the hub said:\n%s\n%s" % (
                e, hub.output()[-2000:] if hub else "", hub.request_log() if hub else ""))


def check_key_hub_wide(f, env):
    """One key posted at once to two registers: the first to claim it prints,
    the other answers 409 naming it and prints nothing; posted again to the
    winner it is replayed. Several rounds, since either may win."""
    name = "one key, two registers at once"
    with env.sim() as front, env.sim() as back, env.hub({"front": front.port, "back": back.port}) as hub:
        for n in range(3):
            item = "Двое %d" % n
            key = "two-registers-%d-%d" % (os.getpid(), n)
            go = threading.Barrier(2)
            answers = {}

            def post(register):
                c = hub.client()
                go.wait()
                answers[register] = c.post("/registers/%s/receipts" % register, sale(item), key=key)
            threads = [threading.Thread(target=post, args=(r,)) for r in ("front", "back")]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            won = [r for r, a in answers.items() if a.status == 200]
            lost = [r for r, a in answers.items() if a.status == 409]
            f.check(name, len(won) == 1 and len(lost) == 1, "answers %r" % answers)
            if len(won) != 1 or len(lost) != 1:
                continue
            winner, loser = won[0], lost[0]
            refusal = answers[loser].json or {}
            f.check(name, refusal.get("code") == "key_in_use" and refusal.get("held_by") == winner and
                    winner in refusal.get("message", ""), "the refusal %r" % refusal)
            tapes = {"front": front.tape(), "back": back.tape()}
            f.check(name, printed_sales(tapes[winner], item) == 1 and printed_sales(tapes[loser], item) == 0,
                    "printed on %s %d, on %s %d" % (winner, printed_sales(tapes[winner], item), loser,
                                                     printed_sales(tapes[loser], item)))
            again = hub.client().post("/registers/%s/receipts" % winner, sale(item), key=key)
            f.check(name, again.status == 200 and again.json.get("replayed") is True and
                    again.json.get("receipt_number") == answers[winner].json.get("receipt_number"),
                    "again on %s: %r" % (winner, again))
            state = hub.client().get("/receipts/" + key)
            f.check(name, state.json.get("register") == winner and state.json.get("outcome") == "closed",
                    "GET /receipts/%s: %r" % (key, state))
        f.check(name, int(front.state().get("sales_number")) + int(back.state().get("sales_number")) == 3,
                "sales receipts: front %s, back %s" % (front.state().get("sales_number"),
                                                       back.state().get("sales_number")))
        plain = hub.client().post("/registers/front/receipts", sale("Без ключа"))
        f.check("a receipt without a key", plain.status == 200 and "key" in (plain.json or {}) and
                plain.json["key"] is None, repr(plain))


# ---- what a receipt costs on the line ---------------------------------------

ITEM, STATUS, MEMORY, CANCEL = 0x12, 0x00, 0x1C, 0x0F
# What a direct client sends for a receipt of one line, and the counter the
# hub reads after it for the receipt's number.
ONE_RECEIPT = [ITEM, PAYMENT, STATUS, MEMORY]
# How long the hub takes what it knew of a register left alone as true.
KNOWN_FOR = 2.0


def check_exchanges_per_receipt(f, env):
    """A keyed receipt right after another costs what a direct client sends
    and the counter read after it: the counter the previous receipt's
    answer read is its counter before. Everything is asked again (the
    status first, then the counter before the first line) after anything
    that may have changed the register without the hub knowing: an
    operation without its own account of the register, a fault, a register
    left alone too long. A look at the register's status changes nothing."""
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        n = [0]

        def receipt(before=lambda: None):
            before()
            sim.clear_frames()
            n[0] += 1
            answer = c.post("/registers/front/receipts", sale("Обмен %d" % n[0]),
                            key="exchanges-%d-%d" % (os.getpid(), n[0]))
            return answer, [fr.cmd for fr in sim.frames()]

        def asked_first(cmds):
            # The status before anything else, and the counter before the line.
            return cmds[:1] == [STATUS] and ITEM in cmds and MEMORY in cmds[:cmds.index(ITEM)]

        first, _ = receipt()
        rows = [
            ("a receipt after a receipt", lambda: None, lambda cmds: cmds == ONE_RECEIPT),
            ("a receipt after a status read", lambda: c.get("/registers/front/status"),
             lambda cmds: cmds == ONE_RECEIPT),
            # Journalled like any operation, the report leaves the register
            # known but for the receipt counter, which is read again.
            ("a receipt after an X report without a key",
             lambda: c.post("/registers/front/reports/x", {}), lambda cmds: cmds == [MEMORY] + ONE_RECEIPT),
            ("a receipt after another, again", lambda: None, lambda cmds: cmds == ONE_RECEIPT),
            ("a receipt after the register was left alone", lambda: time.sleep(KNOWN_FOR + 0.5), asked_first),
            ("a receipt after a receipt whose payment answer was lost",
             lambda: (sim.fault("truncated cmd=0x14"), receipt(), sim.clear_faults()), asked_first),
            ("a receipt after a refused one",
             lambda: (sim.fault("error=2 status=0x02 cmd=0x12"), receipt(), sim.clear_faults()), asked_first),
        ]
        f.check("the first receipt", first.status == 200, repr(first))
        for name, before, wanted in rows:
            answer, cmds = receipt(before)
            f.check(name, answer.status == 200 and answer.json.get("outcome") == "closed" and
                    answer.json.get("receipt_number") == sim.state().get("sales_number"),
                    "%r, the register at %s" % (answer, sim.state().get("sales_number")))
            f.check(name, wanted(cmds), "the exchanges: %s" % " ".join("%02x" % c for c in cmds))
        # All printed once but the one refused at its line (the ninth).
        printed = [printed_sales(sim.tape(), "Обмен %d" % i) for i in range(1, n[0] + 1)]
        f.check("every receipt printed once", printed == [1] * 8 + [0, 1], "printed %r" % printed)


def sell_elsewhere(address, name):
    """Another program's sale on the register's second line (the
    simulator's TCP port): an item line and a payment of the rest."""
    text = name.encode("cp866")
    item = (1).to_bytes(3, "little") + b"\x00" + (500).to_bytes(4, "little") + bytes([0x81, len(text)]) + \
        text + (0).to_bytes(4, "little")
    payment = bytes([3]) + (0x80000000).to_bytes(4, "little") + b"\x00"
    host, port = address.rsplit(":", 1)
    errors = []
    with socket.create_connection((host, int(port)), timeout=10) as line:
        for seq, (cmd, data) in enumerate([(ITEM, item), (PAYMENT, payment)], start=0x30):
            line.sendall(simharness.stuffed_frame(bytes([seq, cmd]) + data))
            raw = b""
            while not raw.endswith(bytes([simharness.DLE, simharness.ETX])) or raw.count(simharness.DLE) % 2:
                chunk = line.recv(256)
                if not chunk:
                    break
                raw += chunk
            errors.append(simharness.parse_answer(raw).error)
    return errors


def check_printed_elsewhere(f, env):
    """Another program prints a receipt on the register between two of the
    hub's, so that the counter the hub took as the next one's counter
    before is behind: the hub's next receipt finds the counter moved by two,
    says so, and from then on asks the register before every receipt."""
    name = "a receipt printed elsewhere between two of the hub's"
    with env.sim("--tcp", "0") as sim:
        if MODE["native"]:
            # The simulator has one TCP line, the other program's here: the
            # hub takes the pty even where it reaches the others on TCP.
            hubharness.LINES["COM%d" % sim.port] = sim.link
        with env.hub({"front": sim.port}) as hub:
            address = re.search(r"listening on (\S+)", sim.log()).group(1)
            c = hub.client()
            tag = "elsewhere-%d-" % os.getpid()
            answers = [c.post("/registers/front/receipts", sale("Свой %d" % i), key=tag + str(i)) for i in (1, 2)]
            errors = sell_elsewhere(address, "Чужой")
            sim.clear_frames()
            third = c.post("/registers/front/receipts", sale("Свой 3"), key=tag + "3")
            warm = [fr.cmd for fr in sim.frames()]
            sim.clear_frames()
            fourth = c.post("/registers/front/receipts", sale("Свой 4"), key=tag + "4")
            cold = [fr.cmd for fr in sim.frames()]
            f.check(name, [a.status for a in answers] == [200, 200] and errors == [0, 0] and
                    sim.state().get("sales_number") == "5", "answers %r, the sale elsewhere %r, state %r" % (
                        answers, errors, sim.state()))
            f.check(name, third.status == 200 and third.json.get("receipt_number") == "4" and warm == ONE_RECEIPT,
                    "%r after %s" % (third, " ".join("%02x" % c for c in warm)))
            deadline = time.monotonic() + 5
            while "without the hub" not in hub.output() and time.monotonic() < deadline:
                time.sleep(0.1)
            f.check(name, re.search(r"register front: its sale receipt counter went from 2 to 4", hub.output()),
                    hub.output()[-1000:])
            f.check(name, fourth.status == 200 and fourth.json.get("receipt_number") == "5" and
                    cold[:1] == [STATUS] and ITEM in cold and MEMORY in cold[:cold.index(ITEM)],
                    "%r after %s" % (fourth, " ".join("%02x" % c for c in cold)))


def check_journal_kept(f, env):
    """A completed key is remembered journal_keep_days; an unsettled one
    however old it is. An unreadable line of the old file is counted in
    what the hub says, not dropped without a word."""
    name = "journal kept"
    work = scratch_folder("tavro-hub-journal-")
    os.makedirs(os.path.join(work, "journal"))
    now = int(time.time())

    def record(key, state, written):
        return {"key": key, "register": "front", "operation": "sale", "request": "{}", "state": state,
                "counter_before": "0", "answered": True, "http_status": 200,
                "answer": {"outcome": state, "receipt_number": "7"}, "written": written}
    with open(os.path.join(work, "journal", "journal.jsonl"), "w") as out:
        out.write(json.dumps(record("old-done", "closed", now - 40 * 86400)) + "\n")
        out.write('{"key": "torn", "register": "fr\n')
        out.write(json.dumps(record("new-done", "closed", now - 86400)) + "\n")
    with env.sim() as sim, env.hub({"front": sim.port}, workdir=work) as hub:
        c = hub.client()
        old, new = c.get("/receipts/old-done"), c.get("/receipts/new-done")
        f.check(name, old.status == 404 and new.status == 200 and new.json.get("outcome") == "closed",
                "old %r, new %r" % (old, new))
        f.check(name, re.search(r"carried over 2 records .*\(1 past journal_keep_days, 1 unreadable lines left "
                                r"out\)", hub.output()), "the hub said:\n%s" % hub.output())


# ---- a damaged or missing journal ----------------------------------------

def _damage_random(journal):
    # The write-ahead log too: the steps since the last checkpoint are
    # read from it, and it alone would keep the journal whole.
    for name, size in (("journal.db", 1 << 20), ("journal.db-wal", 1 << 16)):
        with open(os.path.join(journal, name), "wb") as out:
            out.write(random.Random(7).randbytes(size))


def _damage_deleted(journal):
    for name in os.listdir(journal):
        if name.startswith("journal.db"):
            os.remove(os.path.join(journal, name))


JOURNAL_DAMAGE = [
    # name, damage, what the refused start says, whether a repair brings it back
    ("files replaced by random bytes", _damage_random, "is damaged", True),
    ("file deleted", _damage_deleted, "is gone", False),
    ("folder deleted", lambda journal: shutil.rmtree(journal), "is gone", False),
]


def check_journal_damage(f, env):
    """A journal that is damaged or gone stops the hub before it prints
    anything; a repaired one serves again and says what it could not keep."""
    for n, (name, damage, says, repairable) in enumerate(JOURNAL_DAMAGE):
        name = "journal " + name
        work = scratch_folder("tavro-hub-damage-")
        journal = os.path.join(work, "journal")
        key = "damage-%d-%d" % (os.getpid(), n)
        try:
            with env.sim() as sim:
                with env.hub({"front": sim.port}, workdir=work) as hub:
                    first = hub.client().post("/registers/front/receipts", sale("Товар"), key=key)
                    config = hub.config_path
                damage(journal)

                def run(*extra):
                    r = subprocess.run(program(env.args.wine_run, env.args.hub, "--config", host_path(config),
                                               *extra), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, timeout=30,
                                       env=native_env(work) if MODE["native"] else None)
                    return r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")
                code, said = run()
                f.check(name, first.status == 200 and code == 1 and says in said and "listening" not in said,
                        "first %r; start: exit %s, %r" % (first, code, said))
                code, said = run("--repair-journal")
                f.check(name, (code == 0) == repairable and
                        ("kept the damaged journal as" in said if repairable else "is gone" in said),
                        "repair: exit %s, %r" % (code, said))
                if repairable:
                    f.check(name, "are lost" in said, "the repair does not say what was lost: %r" % said)
                    # A new hub's start is told by its own output only.
                    os.remove(os.path.join(work, "hub.out"))
                    with env.hub({"front": sim.port}, workdir=work) as hub:
                        a = hub.client().get("/registers/front/status")
                        f.check(name, a.status == 200, "after the repair: %r" % a)
                f.check(name, printed_sales(sim.tape(), "Товар") == 1, "tape:\n%s" % sim.tape())
        except Exception as e:  # one row's breakage must not hide the others
            f.check(name, False, "raised %r" % e)


def _scribble_pages(path, offset, pages):
    with open(path, "r+b") as db:
        db.seek(offset)
        db.write(random.Random(11).randbytes(pages * 4096))


def check_journal_page_damaged(f, env):
    """A page in the middle of the journal damaged while the hub was stopped:
    the start's cheap checks pass, the check of every page beside the
    serving hub finds it, and from then on nothing is printed (503
    journal_damaged), the key of a damaged record included, until the
    repair; after it the keys it kept replay their receipt numbers."""
    name = "journal page damaged"
    tag = "page-%d-" % os.getpid()

    def page_sale(n):
        return dict(sale("Стр %d" % n), comment="ж" * 30)

    work = scratch_folder("tavro-hub-page-")
    out = os.path.join(work, "hub.out")
    hub = None

    def fresh_hub():
        # A start is told by its own output only.
        if os.path.exists(out):
            os.remove(out)
        return env.hub({"front": sim.port}, workdir=work)

    try:
        with env.sim() as sim:
            with env.hub({"front": sim.port}, workdir=work) as hub:
                c = hub.client()
                # Long documents: enough pages that the middle one is a record's.
                posted = {}
                for n in range(40):
                    a = c.post("/registers/front/receipts", page_sale(n), key=tag + str(n))
                    posted[tag + str(n)] = (a.json or {}).get("receipt_number")
                f.check(name, all(posted.values()), "posts: %r" % posted)
                config = hub.config_path
            db = os.path.join(work, "journal", "journal.db")
            # The hub was stopped by its PID: fold the write-ahead log in as a
            # clean stop would, so that the damage lands in the file it reads.
            subprocess.run([sys.executable, "-c", "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                            "c.execute('PRAGMA wal_checkpoint(TRUNCATE)'); c.close()", db], check=True)
            _scribble_pages(db, (os.path.getsize(db) // 4096 // 2) * 4096, 4)
            tape = sim.tape()
            hub = None
            try:
                hub = fresh_hub()
            except RuntimeError:
                # The damage hit what the start reads itself (the first pages,
                # the index of unsettled records): refused before listening.
                said = open(out, encoding="utf-8", errors="replace").read()
                f.check(name, "is damaged" in said and "--repair-journal" in said and "listening" not in said,
                        "refused start: %s" % said)
            else:
                c = hub.client()
                deadline = time.monotonic() + 20
                status = c.get("/registers/front/status")
                while (status.json or {}).get("journal", {}).get("reason") != "damaged" and \
                        time.monotonic() < deadline:
                    time.sleep(0.3)
                    status = c.get("/registers/front/status")
                f.check(name, (status.json or {}).get("journal", {}).get("reason") == "damaged" and
                        "--repair-journal" in status.json["journal"].get("message", ""), "status: %r" % status)
                again = [c.post("/registers/front/receipts", page_sale(n), key=tag + str(n)) for n in range(40)]
                new = c.post("/registers/front/receipts", sale("После порчи"), key=tag + "new")
                f.check(name, all(a.status in (200, 503) for a in again) and new.status == 503 and
                        new.json.get("code") == "journal_damaged" and
                        all(a.json.get("receipt_number") == posted[tag + str(n)]
                            for n, a in enumerate(again) if a.status == 200) and sim.tape() == tape,
                        "damaged: new %r, again %r" % (new, [a.status for a in again]))
            if hub:
                hub.kill()
            r = subprocess.run(program(env.args.wine_run, env.args.hub, "--config", host_path(config),
                                       "--repair-journal"), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60,
                               env=native_env(scratch_folder("tavro-hub-repair-")) if MODE["native"] else None)
            said = (r.stdout + r.stderr).decode("utf-8", "replace")
            f.check(name, r.returncode == 0 and "kept the damaged journal as" in said, "repair: %s" % said)
            hub = fresh_hub()
            c = hub.client()
            replays = {k: c.post("/registers/front/receipts", page_sale(n), key=k) for n, k in enumerate(posted)}
            kept = {k: a for k, a in replays.items() if a.json.get("replayed")}
            f.check(name, len(kept) > 20 and all(a.json.get("receipt_number") == posted[k] for k, a in kept.items()),
                    "after the repair: %d of %d replayed: %r" % (len(kept), len(posted), replays))
            f.check(name, all(printed_sales(sim.tape(), "Стр %d" % n) == 1 + (tag + str(n) not in kept)
                              for n in range(40)),
                    "tape:\n%s" % sim.tape())
    except Exception as e:  # noqa: BLE001: reported with what the hub said
        f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))
    finally:
        if hub:
            hub.kill()


def check_journal_routes(f, env):
    """The journal searched, paged by sequence number and exported."""
    name = "journal routes"
    tag = "jr-%d-" % os.getpid()
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        posted = [c.post("/registers/front/receipts", sale(item), key=tag + str(n))
                  for n, item in enumerate(["Хлеб", 'Молоко "Весёлое", 2,5%', "Сыр"])]
        posted.append(c.post("/registers/front/cash-in", {"sum": 1000}, key=tag + "cash"))
        f.check(name, all(a.status == 200 for a in posted), "posts: %r" % posted)

        first = c.get("/journal?limit=2&key_prefix=" + urllib.parse.quote(tag))
        rest = c.get("/journal?key_prefix=%s&after=%s" % (urllib.parse.quote(tag), (first.json or {}).get("next_after")))
        records = (first.json or {}).get("records", []) + (rest.json or {}).get("records", [])
        seqs = [r["seq"] for r in records]
        f.check(name, first.status == 200 and len(first.json["records"]) == 2 and rest.status == 200 and
                rest.json.get("next_after") is None and seqs == sorted(set(seqs)) and len(seqs) == 4,
                "pages: %r / %r" % (first, rest))
        f.check(name, [r["key"] for r in records] == [tag + "0", tag + "1", tag + "2", tag + "cash"] and
                all(r["outcome"] == "closed" for r in records) and
                [r.get("receipt_number") for r in records[:3]] == [a.json.get("receipt_number") for a in posted[:3]] and
                all([s["outcome"] for s in r["steps"]] == ["pending", "closed"] for r in records) and
                records[0]["document"]["lines"][0]["name"] == "Хлеб" and
                records[0].get("totals") == {"total": 700, "tax_groups": {"1": 700}, "payments": {"3": 700}},
                "records: %r" % records)

        milk = c.get("/journal?text=" + urllib.parse.quote("Весёлое"))
        cash = c.get("/journal?kind=cash_in&register=front")
        f.check(name, [r["key"] for r in milk.json["records"]] == [tag + "1"] and
                [r["key"] for r in cash.json["records"]] == [tag + "cash"], "filters: %r / %r" % (milk, cash))
        for bad in ("limit=0", "from=yesterday", "after=x", "outcome=closed&limit=5000"):
            a = c.get("/journal?" + bad)
            f.check(name, a.status == 400 and a.json.get("code") == "bad_query", "%s: %r" % (bad, a))

        as_csv = c.get("/journal/export?format=csv&key_prefix=" + urllib.parse.quote(tag))
        rows = list(csv.reader(io.StringIO(as_csv.body.decode("utf-8"), newline="")))
        f.check(name, as_csv.status == 200 and rows[0][:5] == ["seq", "key", "register", "kind", "outcome"] and
                [row[1] for row in rows[1:]] == [r["key"] for r in records] and
                json.loads(rows[2][10])["lines"][0]["name"] == 'Молоко "Весёлое", 2,5%' and
                rows[1][7] == "700",
                "csv: %r" % as_csv)
        as_lines = c.get("/journal/export?format=jsonl&key_prefix=" + urllib.parse.quote(tag))
        lines = [json.loads(line) for line in as_lines.body.decode("utf-8").splitlines()]
        f.check(name, as_lines.status == 200 and [r["seq"] for r in lines] == seqs, "jsonl: %r" % as_lines)
        bad = c.get("/journal/export?format=xml")
        f.check(name, bad.status == 400, "format=xml: %r" % bad)
        status = c.get("/registers/front/status")
        f.check(name, (status.json or {}).get("journal") == {"writable": True}, "status: %r" % status)


KILLED_AT = [
    # name, route, body, the command the hub dies at (its answer held back),
    # what GET /receipts/{key} says after the restart, the drawer after
    ("receipt's line", "receipts", sale("Убит на строке"), 0x12, "cancelled", None),
    ("receipt's comment", "receipts", dict(sale("Убит на комментарии"), comment="Спасибо"), 0x0B, "cancelled", None),
    ("cash in", "cash-in", {"sum": 1500}, 0x10, "closed", "1500"),
    ("cash out", "cash-out", {"sum": 400}, 0x18, "closed", "600"),
]


def check_killed_at_each_step(f, env):
    """The hub killed by its PID while a step is at the register, started
    again, the same key posted again: nothing done twice, every outcome
    definite (a receipt killed at its line was never closed and prints on
    the retry; a cash movement the register did is not done again)."""
    for n, (where, route, body, cmd, settled, drawer) in enumerate(KILLED_AT):
        name = "hub killed at the " + where
        key = "killed-%d-%d" % (os.getpid(), n)
        hub = None
        try:
            with env.sim() as sim, env.hub({"front": sim.port}) as hub:
                if route == "cash-out":
                    sim.set("cash", 1000)
                sim.fault("delay=4000 cmd=0x%02x" % cmd)
                c = hub.client()
                c.timeout = 30
                thread, _ = in_background(lambda: _swallow(
                    lambda: c.post("/registers/front/" + route, body, key=key)))
                sent = wait_for_frame(sim, cmd)
                hub.kill()
                thread.join()
                time.sleep(4.5)
                sim.clear_faults()
                hub.start()
                c = hub.client()
                status = c.get("/receipts/" + key)
                again = c.post("/registers/front/" + route, body, key=key)
                f.check(name, sent and status.json.get("outcome") == settled and again.status == 200 and
                        again.json.get("outcome") == "closed", "status %r again %r" % (status, again))
                if drawer is None:
                    f.check(name, printed_sales(sim.tape(), body["lines"][0]["name"]) == 1,
                            "the tape shows the sale %d times:\n%s" % (
                                printed_sales(sim.tape(), body["lines"][0]["name"]), sim.tape()))
                else:
                    moves = len([fr for fr in sim.frames() if fr.cmd == cmd])
                    f.check(name, sim.state().get("cash") == drawer and moves == 1,
                            "drawer %s (expected %s), %d requests" % (sim.state().get("cash"), drawer, moves))
        except Exception as e:  # one row's breakage must not hide the others
            f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))


def _replace_register(sim, serial):
    """Another register on the same port: the simulator stopped and a fresh
    one, with its own serial number and empty counters, started on the link."""
    sim.proc.terminate()
    sim.proc.wait(10)
    sim._close_control()
    sim.args = sim.args + ["--serial", serial]
    sim._start(sim.args)


def check_register_replaced(f, env):
    """The hub killed in the middle of a receipt and another register put on
    the port: the key is not settled by the stranger's counters (503
    register_replaced, the register's status names the key and since when),
    nothing prints on it until a technician abandons the key, and the
    abandoned key prints nothing again."""
    name = "register replaced under an unsettled key"
    key = "replaced-%d" % os.getpid()
    hub = None
    try:
        with env.sim() as sim, env.hub({"front": sim.port}) as hub:
            sim.fault("delay=4000 cmd=0x%02x" % PAYMENT)
            c = hub.client()
            c.timeout = 30
            thread, _ = in_background(lambda: _swallow(
                lambda: c.post("/registers/front/receipts", sale("Подмена"), key=key)))
            sent = wait_for_frame(sim, PAYMENT)
            hub.kill()
            thread.join()
            time.sleep(4.5)
            _replace_register(sim, "ТС00000002")
            hub.start()
            c = hub.client()
            deadline = time.monotonic() + 20
            known = c.get("/receipts/" + key)
            while (known.json.get("answer") or {}).get("code") != "register_replaced" and \
                    time.monotonic() < deadline:
                time.sleep(0.5)
                known = c.get("/receipts/" + key)
            f.check(name, sent and known.json.get("outcome") == "unknown" and
                    known.json["answer"].get("code") == "register_replaced" and
                    known.json["answer"].get("now_on_port") == "ТС00000002", repr(known))
            blocked = c.post("/registers/front/receipts", sale("Другой чек"), key=key + "-next")
            f.check(name, blocked.status == 503 and blocked.json.get("code") == "register_replaced" and
                    blocked.json.get("unsettled_key") == key, repr(blocked))
            retried = c.post("/registers/front/receipts", sale("Подмена"), key=key)
            f.check(name, retried.status == 503 and retried.json.get("code") == "register_replaced", repr(retried))
            status = c.get("/registers/front/status")
            stuck = (status.json or {}).get("unsettled") or [{}]
            f.check(name, status.status == 200 and stuck[0].get("key") == key and
                    re.fullmatch(r"\d{4}-\d\d-\d\dT[\d:.]+Z", stuck[0].get("since", "")) and
                    stuck[0].get("reason") == "register_replaced", repr(status))
            listed = {r["id"]: r for r in (c.get("/registers").json or {}).get("registers", [])}
            f.check(name, [u.get("key") for u in listed.get("front", {}).get("unsettled", [])] == [key],
                    repr(listed))
            f.check(name, sim.state().get("sales_number") == "0" and sim.state().get("receipt") == "none",
                    "the new register: %r" % sim.state())
            route = "/registers/front/unsettled/%s/abandon" % key
            refusals = [
                ({"note": "x"}, 400, "verdict"),
                ({"verdict": "maybe", "note": "x"}, 400, "verdict"),
                ({"verdict": "printed"}, 400, "note"),
                ({"verdict": "printed", "note": "x", "by": "me"}, 400, "by"),
            ]
            for body, code, field in refusals:
                a = c.post(route, body)
                f.check(name, a.status == code and (a.json or {}).get("field") == field, "%r: %r" % (body, a))
            f.check(name, c.post("/registers/front/unsettled/no-such-key/abandon",
                                 {"verdict": "unknown", "note": "x"}).status == 404, "an unknown key")
            done = c.post(route, {"verdict": "printed", "note": "Иванов: receipt 1 is on the old register's tape"})
            f.check(name, done.status == 200 and done.json.get("outcome") == "abandoned", repr(done))
            again = c.post(route, {"verdict": "printed", "note": "twice"})
            f.check(name, again.status == 409 and again.json.get("code") == "not_unsettled", repr(again))
            after = c.get("/receipts/" + key)
            replay = c.post("/registers/front/receipts", sale("Подмена"), key=key)
            f.check(name, after.json.get("outcome") == "abandoned" and replay.status == 409 and
                    replay.json.get("code") == "key_abandoned" and replay.json.get("verdict") == "printed",
                    "after %r replay %r" % (after, replay))
            nxt = c.post("/registers/front/receipts", sale("Другой чек"), key=key + "-next")
            f.check(name, nxt.status == 200 and sim.state().get("sales_number") == "1", repr(nxt))
            f.check(name, c.get("/registers/front/status").json.get("unsettled") == [], "still unsettled")
    except Exception as e:  # noqa: BLE001: reported with what the hub said
        f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))


def check_keyless_journalled(f, env):
    """Operations posted without an Idempotency-Key are journalled like the
    others: a record with a null key, its own sequence number, its steps,
    its outcome, its totals and where it was printed."""
    name = "journalled without a key"
    item = "Без ключа %d" % os.getpid()
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        posted = [c.post("/registers/front/receipts", sale(item)) for _ in range(2)]
        cash = c.post("/registers/front/cash-in", {"sum": 700})
        report = c.post("/registers/front/reports/x", {})
        f.check(name, all(a.status == 200 and a.json.get("key", 0) is None for a in posted + [cash, report]),
                "posts: %r %r %r" % (posted, cash, report))
        found = (c.get("/journal?text=" + urllib.parse.quote(item)).json or {}).get("records", [])
        state = sim.state()
        f.check(name, len(found) == 2 and found[0]["seq"] < found[1]["seq"] and
                all(r["key"] is None and r["outcome"] == "closed" and
                    [s["outcome"] for s in r["steps"]] == ["pending", "closed"] and
                    r.get("totals") == {"total": 700, "tax_groups": {"1": 700}, "payments": {"3": 700}} and
                    r.get("serial_number") and r.get("z_number") == state.get("z_next")
                    for r in found) and
                [r.get("receipt_number") for r in found] == [a.json.get("receipt_number") for a in posted],
                "records: %r (register %r)" % (found, state))
        kinds = {r["kind"]: r for r in (c.get("/journal?register=front").json or {}).get("records", [])}
        f.check(name, kinds.get("cash_in", {}).get("document") == {"sum": 700} and
                kinds.get("x_report", {}).get("outcome") == "closed", "kinds: %r" % kinds)
        rows = list(csv.reader(io.StringIO(c.get("/journal/export?format=csv").body.decode("utf-8"), newline="")))
        f.check(name, len(rows) == 5 and rows[0][12:] == ["serial_number", "fiscal_number", "z_number"] and
                all(row[1] == "" for row in rows[1:]), "csv: %r" % rows)
        day = c.get("/registers/front/day")
        f.check(name, day.status == 200 and day.json.get("agrees") is True and
                day.json["journal_day"]["sales_receipts"] == 2 and day.json["journal_day"]["cash_in"] == 700,
                "day: %r" % day)


def check_keyless_replaced(f, env):
    """A receipt posted without a key dies with the hub at its payment and
    another register is put on the port: its record stays unsettled, named
    by its number, and holds no work on the new register (no key could
    ever abandon it, no retry can come for it)."""
    name = "keyless record, register replaced"
    hub = None
    try:
        with env.sim() as sim, env.hub({"front": sim.port}) as hub:
            sim.fault("delay=4000 cmd=0x%02x" % PAYMENT)
            c = hub.client()
            c.timeout = 30
            thread, _ = in_background(lambda: _swallow(
                lambda: c.post("/registers/front/receipts", sale("Без ключа, подмена"))))
            sent = wait_for_frame(sim, PAYMENT)
            hub.kill()
            thread.join()
            time.sleep(4.5)
            _replace_register(sim, "ТС00000003")
            hub.start()
            c = hub.client()
            deadline = time.monotonic() + 20
            stuck = []
            while not stuck and time.monotonic() < deadline:
                stuck = [u for u in (c.get("/registers/front/status").json or {}).get("unsettled", [])
                         if u.get("reason") == "register_replaced"]
                time.sleep(0.5)
            f.check(name, sent and len(stuck) == 1 and stuck[0].get("key") is None and
                    isinstance(stuck[0].get("seq"), int), "unsettled: %r" % stuck)
            nxt = c.post("/registers/front/receipts", sale("На новом"), key="keyless-replaced-%d" % os.getpid())
            f.check(name, nxt.status == 200 and sim.state().get("sales_number") == "1", repr(nxt))
    except Exception as e:  # noqa: BLE001: reported with what the hub said
        f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))


def check_day_reconciled(f, env):
    """The register's day beside the journal's: agreeing while every receipt
    went through the hub; a receipt printed behind its back (by tavro-cli,
    with the hub stopped) named as a difference, by its number and its
    sum, as another program's."""
    name = "day reconciled"
    tag = "day-%d-" % os.getpid()
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        first = [c.post("/registers/front/receipts", sale("Хлеб %d" % n), key=tag + str(n)) for n in range(2)]
        agreed = c.get("/registers/front/day")
        f.check(name, all(a.status == 200 for a in first) and agreed.status == 200 and
                agreed.json.get("agrees") is True and agreed.json["journal_day"]["sales_receipts"] == 2,
                "before: %r %r" % (first, agreed))
        hub.kill()
        cli = subprocess.run(program(env.args.wine_run, env.args.cli, "--port", str(sim.port), "begin",
                                     "sale", "Мимо хаба", "1", "250", "2", "pay", "3", "0"),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                             env=native_env(scratch_folder("tavro-cli-")) if MODE["native"] else None)
        number = int(sim.state().get("sales_number") or 0)
        hub.start()
        day = hub.client().get("/registers/front/day")
        kinds = {d["kind"]: d for d in (day.json or {}).get("differences", [])}
        f.check(name, cli.returncode == 0 and number == 3 and printed_sales(sim.tape(), "Мимо хаба") == 1,
                "tavro-cli: exit %s %r %r, register's sales receipt %d" % (
                    cli.returncode, cli.stdout, cli.stderr, number))
        f.check(name, day.status == 200 and day.json.get("agrees") is False and
                kinds.get("sales_not_journalled", {}).get("receipts") == [number] and
                "another program" in kinds.get("sales_not_journalled", {}).get("message", "") and
                kinds.get("sales_sum", {}).get("register", 0) - kinds.get("sales_sum", {}).get("journal", 0) == 500,
                "after a receipt printed by tavro-cli: %r" % day)


# ---- a full disk -----------------------------------------------------------
# The journal on a file system of its own that the test fills: a small
# tmpfs mounted here, so that the disk is full for real (Wine's file layer,
# SQLite's own handling of a refused write) and has space again the moment
# the filler goes. Mounting needs root; elsewhere the slice says it was
# skipped (CTest shows it so) rather than passing.

# The exit code of a slice that could not run here (CTest's SKIP_RETURN_CODE).
SKIPPED = 77


class Skipped(Exception):
    pass


def _fill(folder):
    """Fills the file system of `folder` to its last byte; the filler's path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    try:
        size = 1 << 20
        while size:
            try:
                os.write(fd, b"\0" * size)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                size //= 2
    finally:
        os.close(fd)
    return path


def _printing_frames(sim):
    # Item lines, payments, cash in and out: what puts a receipt or money
    # movement on the register.
    return [fr for fr in sim.frames() if fr.cmd in (0x12, 0x14, 0x10, 0x18)]


def _wait_writable(c, deadline_s=20):
    """The status until it says the journal is writable again, unasked by
    any post: the hub must find the space by itself."""
    deadline = time.monotonic() + deadline_s
    while True:
        status = c.get("/registers/front/status")
        if (status.json or {}).get("journal", {}).get("writable") is True or time.monotonic() > deadline:
            return status
        time.sleep(0.5)


def check_journal_full(f, env):
    """A full disk refuses new work with 507 journal_full before anything
    is printed, shows in the register's status and the hub's list, and
    passes by itself once there is space; a disk that fills between a
    receipt's pending record and its outcome leaves the receipt printed
    once, answered, replayed to its retry and written when space returns."""
    name = "journal on a full disk"
    if os.geteuid() != 0:
        raise Skipped("mounting the small file system needs root")
    work = scratch_folder("tavro-hub-full-")
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=0700", "tavro-journal-test", disk],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if mounted.returncode != 0:
        raise Skipped("cannot mount a tmpfs: %s" % mounted.stdout.decode("utf-8", "replace").strip())
    tag = "full-%d-" % os.getpid()
    hub = None
    try:
        with env.sim() as sim, env.hub({"front": sim.port},
                                       extra={"journal": host_path(os.path.join(disk, "journal"))}) as hub:
            c = hub.client()
            before = c.post("/registers/front/receipts", sale("До заполнения"), key=tag + "before")
            f.check(name, before.status == 200, "before the disk fills: %r" % before)

            filler = _fill(disk)
            free = os.statvfs(disk).f_bavail
            printing = len(_printing_frames(sim))
            reports = len(re.findall(r"^\s+X-ОТЧЕТ\s*$", sim.tape(), re.M))
            refused = [
                ("keyed sale",
                 c.post("/registers/front/receipts", sale("Не напечатан"), key=tag + "refused")),
                ("keyless sale", c.post("/registers/front/receipts", sale("Не напечатан"))),
                ("cash in", c.post("/registers/front/cash-in", {"sum": 500}, key=tag + "cash")),
                ("X report", c.post("/registers/front/reports/x", {})),
            ]
            for what, a in refused:
                f.check(name, a.status == 507 and (a.json or {}).get("code") == "journal_full",
                        "%s on a full disk (%d blocks free): %r" % (what, free, a))
            f.check(name, len(_printing_frames(sim)) == printing and
                    printed_sales(sim.tape(), "Не напечатан") == 0 and len(re.findall(r"^\s+X-ОТЧЕТ\s*$", sim.tape(), re.M)) == reports,
                    "printed on a full disk:\n%s" % sim.tape())
            status = c.get("/registers/front/status")
            listed = c.get("/registers")
            f.check(name, (status.json or {}).get("journal", {}).get("reason") == "disk_full" and
                    status.json["journal"].get("writable") is False and
                    (listed.json or {}).get("journal", {}).get("reason") == "disk_full",
                    "status %r list %r" % (status, listed))
            f.check(name, c.get("/receipts/" + tag + "refused").status == 404, "a refused key left a record")

            os.remove(filler)
            status = _wait_writable(c)
            f.check(name, status.json.get("journal") == {"writable": True}, "space back: %r" % status)
            after = c.post("/registers/front/receipts", sale("Не напечатан"), key=tag + "refused")
            f.check(name, after.status == 200 and printed_sales(sim.tape(), "Не напечатан") == 1,
                    "the refused key once there is space: %r" % after)

            # The disk fills while the payment is at the register.
            payments = len([fr for fr in sim.frames() if fr.cmd == PAYMENT])
            sim.fault("delay=3000 cmd=0x%02x" % PAYMENT)
            thread, result = in_background(lambda: c.post("/registers/front/receipts", sale("Между шагами"),
                                                          key=tag + "mid"))
            deadline = time.monotonic() + 20
            while len([fr for fr in sim.frames() if fr.cmd == PAYMENT]) == payments and time.monotonic() < deadline:
                time.sleep(0.02)
            filler = _fill(disk)
            thread.join()
            sim.clear_faults()
            mid = result.get("answer")
            number = (mid.json or {}).get("receipt_number") if mid else None
            f.check(name, mid is not None and mid.status == 200 and mid.json.get("outcome") == "closed",
                    "the receipt printed while the disk filled: %r" % mid)
            retry = c.post("/registers/front/receipts", sale("Между шагами"), key=tag + "mid")
            known = c.get("/receipts/" + tag + "mid")
            status = c.get("/registers/front/status")
            f.check(name, retry.status == 200 and retry.json.get("replayed") is True and
                    retry.json.get("receipt_number") == number and known.json.get("outcome") == "closed" and
                    status.json.get("unsettled") == [] and status.json["journal"].get("reason") == "disk_full",
                    "retry %r known %r status %r" % (retry, known, status))
            blocked = c.post("/registers/front/receipts", sale("Не напечатан 2"), key=tag + "next")
            f.check(name, blocked.status == 507, "new work with an outcome held: %r" % blocked)

            os.remove(filler)
            status = _wait_writable(c)
            record = (c.get("/journal?key_prefix=" + urllib.parse.quote(tag + "mid")).json or {}).get("records", [])
            f.check(name, status.json.get("journal") == {"writable": True} and len(record) == 1 and
                    [st["outcome"] for st in record[0]["steps"]] == ["pending", "closed"] and
                    record[0].get("receipt_number") == number,
                    "the held outcome once there is space: %r %r" % (status, record))
            served = c.post("/registers/front/receipts", sale("Не напечатан 2"), key=tag + "next")
            f.check(name, served.status == 200, "the register serves again without a restart: %r" % served)
            # On the disk, not only in memory: a new hub finds it.
            hub.kill()
            hub.start()
            again = hub.client().post("/registers/front/receipts", sale("Между шагами"), key=tag + "mid")
            f.check(name, again.status == 200 and again.json.get("receipt_number") == number and
                    printed_sales(sim.tape(), "Между шагами") == 1 and
                    printed_sales(sim.tape(), "Не напечатан 2") == 1,
                    "after a restart %r; tape:\n%s" % (again, sim.tape()))
    except Exception as e:  # noqa: BLE001: reported with what the hub said
        f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))
    finally:
        if hub:
            hub.kill()
        # Lazily: Wine's server may hold the journal a moment after the hub.
        subprocess.run(["umount", "-l", disk], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---- two registers side by side ------------------------------------------

def check_side_by_side(f, env):
    name = "two registers"
    with env.sim("--report-ms", "6000") as slow, env.sim() as quick, \
            env.hub({"slow": slow.port, "quick": quick.port}) as hub:
        c = hub.client()
        started = time.monotonic()
        thread, result = in_background(lambda: hub.client().post("/registers/slow/reports/x", {}))
        time.sleep(0.5)
        sold = []
        for i in range(3):
            a = c.post("/registers/quick/receipts", sale("Хлеб %d" % i), key="side-%d-%d" % (os.getpid(), i))
            sold.append((a.status, time.monotonic() - started))
        listing = c.get("/registers")
        thread.join()
        report_done = time.monotonic() - started
        f.check(name, all(s == 200 for s, _ in sold), "receipts on the quick register: %r" % sold)
        f.check(name, result["answer"].status == 200, "report: %r" % result["answer"])
        f.check(name, all(t < report_done - 1 for _, t in sold),
                "sales waited for the other register's report: %r, report done at %.1f" % (sold, report_done))
        states = {r["id"]: r for r in (listing.json or {}).get("registers", [])}
        f.check(name, states.get("slow", {}).get("busy") is True and
                states.get("quick", {}).get("connected") is True,
                "GET /registers during the report: %r" % listing)
        f.check(name, all(printed_sales(quick.tape(), "Хлеб %d" % i) == 1 for i in range(3)),
                "quick tape:\n%s" % quick.tape())


def check_silent_in_list(f, env):
    """GET /registers asks its registers side by side and waits one
    deadline (1.5 s): a silent register is listed as silent, not busy, and
    does not hold the others, once or many times in a row. (It says for
    how long while its read is still running, and the driver's own words
    once the read gave up.)"""
    name = "a silent register in the list"
    with env.sim() as quiet, env.sim() as quick, \
            env.hub({"quiet": quiet.port, "quick": quick.port}) as hub:
        c = hub.client()
        # Connected first, so that the silence is the register's, not a port
        # still opening.
        f.check(name, c.get("/registers").status == 200, "the first list")
        quiet.fault("silence count=always")
        try:
            for round_ in range(3):
                started = time.monotonic()
                listing = c.get("/registers")
                took = time.monotonic() - started
                states = {r["id"]: r for r in (listing.json or {}).get("registers", [])}
                silent, other = states.get("quiet", {}), states.get("quick", {})
                f.check(name, listing.status == 200 and took < 3.0,
                        "list %d took %.1f s: %r" % (round_, took, listing))
                f.check(name, other.get("connected") is True and other.get("busy") is False,
                        "the answering register in list %d: %r" % (round_, other))
                f.check(name, silent.get("connected") is False and silent.get("busy") is False and
                        silent.get("code") == "register_not_answering" and
                        (round_ > 0 or isinstance(silent.get("silent_ms"), int)),
                        "the silent register in list %d: %r" % (round_, silent))
        finally:
            quiet.clear_faults()


# ---- the other routes -----------------------------------------------------

def check_other_routes(f, env):
    """Reports, cash movements with keys, day registers, taxes, clock: each
    answers as the register did, and the tape shows it."""
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        key = "cash-%d" % os.getpid()
        cash = lambda: sim.state().get("cash")  # noqa: E731
        rows = [
            ("X report", lambda: c.post("/registers/front/reports/x", {}), 200, r"^\s+X-ОТЧЕТ\s*$", None),
            ("cash in", lambda: c.post("/registers/front/cash-in", {"sum": 1000}, key=key), 200,
             r"^\s+СЛУЖЕБНЫЙ ВНОС\s*$", "1000"),
            ("cash in again", lambda: c.post("/registers/front/cash-in", {"sum": 1000}, key=key), 200, None,
             "1000"),
            ("cash out beyond the drawer", lambda: c.post("/registers/front/cash-out", {"sum": 999999}), 422,
             None, "1000"),
            ("refund", lambda: c.post("/registers/front/receipts", dict(sale("Возврат"), kind="refund")), 200,
             r"ЧЕК ВОЗВРАТА", "300"),
            ("by numbers", lambda: c.post("/registers/front/reports/by-numbers", {"from": 1, "to": 1}), 200,
             None, None),
            ("by dates backwards", lambda: c.post("/registers/front/reports/by-dates",
                                                  {"from": "31122026", "to": "01012026"}), 400, None, None),
        ]
        for name, call, status, text, drawer in rows:
            answer = call()
            f.check(name, answer.status == status and answer.json is not None,
                    "%r, expected %s" % (answer, status))
            if text:
                f.check(name, re.search(text, sim.tape(), re.M), "tape lacks %r:\n%s" % (text, sim.tape()[-600:]))
            if drawer:
                f.check(name, cash() == drawer, "cash in the drawer %s, expected %s" % (cash(), drawer))
        day = c.get("/registers/front/day-registers")
        f.check("day registers", day.status == 200 and len(day.json.get("sales", [])) == 6 and
                len(day.json.get("refunds", [])) == 6 and day.json["refunds"][1] == 700, repr(day))
        taxes = c.get("/registers/front/taxes")
        f.check("taxes", taxes.status == 200 and taxes.json.get("rates", [None, None])[:2] == [2000, 700],
                repr(taxes))
        clock = c.get("/registers/front/clock")
        f.check("clock", clock.status == 200 and re.fullmatch(r"\d{8}", clock.json.get("date", "")) is not None,
                repr(clock))
        # The Z report closes the day: printed, counted, the day's sums cleared.
        z = c.post("/registers/front/reports/z", {})
        state = sim.state()
        f.check("Z report", z.status == 200 and re.search(r"Z-ОТЧЕТ", sim.tape()) and
                state.get("z_reports") == "1" and state.get("refunds") == "0,0,0,0,0,0",
                "%r, state %r" % (z, state))
        after = c.get("/registers/front/status")
        f.check("Z report", after.status == 200, repr(after))
        # The register takes a new clock only with the day closed: after the Z
        # report, set as the till's clock says and read back.
        today = (clock.json or {}).get("date", "")
        set_clock = c.post("/registers/front/clock", {"date": today, "time": "234500"})
        read = c.get("/registers/front/clock")
        f.check("clock set", set_clock.status == 200 and read.json.get("date") == today and
                read.json.get("time", "").startswith("2345"), "set %r, read %r" % (set_clock, read))


# ---- reports under a key ---------------------------------------------------

ZCMD = 0x0D


def z_row_twice(env, sim, hub, key):
    c = hub.client()
    first = c.post("/registers/front/reports/z", {}, key=key)
    again = c.post("/registers/front/reports/z", {}, key=key)
    return first.status == 200 and again.status == 200 and again.json.get("replayed") is True and \
        first.json.get("outcome") == "done", "first %r again %r" % (first, again)


def z_row_late(env, sim, hub, key):
    # The register prints the report; its answer comes after the driver
    # stopped waiting.
    sim.fault("delay=4000 cmd=0x%02x" % ZCMD)
    c = hub.client()
    c.timeout = 30
    first = c.post("/registers/front/reports/z", {}, key=key)
    sim.clear_faults()
    time.sleep(4.5)
    again = c.post("/registers/front/reports/z", {}, key=key)
    return first.status in (200, 503) and again.status == 200 and again.json.get("outcome") == "done", \
        "first %r again %r" % (first, again)


def z_row_hub_killed(env, sim, hub, key):
    sim.fault("delay=4000 cmd=0x%02x" % ZCMD)
    c = hub.client()
    c.timeout = 30
    thread, _ = in_background(lambda: _swallow(lambda: c.post("/registers/front/reports/z", {}, key=key)))
    sent = wait_for_frame(sim, ZCMD)
    hub.kill()
    thread.join()
    time.sleep(4.5)
    sim.clear_faults()
    hub.start()
    c = hub.client()
    status = c.get("/receipts/" + key)
    again = c.post("/registers/front/reports/z", {}, key=key)
    return sent and status.json.get("outcome") == "done" and again.status == 200 and \
        again.json.get("outcome") == "done", "status %r again %r" % (status, again)


def z_row_power_cut(env, sim, hub, key):
    # The register prints the report, keeps it in its memory and goes dark
    # before it answers; it is switched on again and the till retries.
    sim.control("powercut cmd=0x%02x" % ZCMD)
    c = hub.client()
    c.timeout = 30
    first = c.post("/registers/front/reports/z", {}, key=key)
    cut = sim.wait_exit(10) == 3
    during = c.post("/registers/front/reports/z", {}, key=key)
    sim.restart()
    deadline = time.monotonic() + 30
    status = c.get("/receipts/" + key)
    while status.json.get("outcome") == "unknown" and time.monotonic() < deadline:
        time.sleep(0.5)
        status = c.get("/receipts/" + key)
    again = c.post("/registers/front/reports/z", {}, key=key)
    return cut and first.status == 503 and first.json.get("outcome") == "unknown" and \
        during.status == 503 and status.json.get("outcome") == "done" and again.status == 200 and \
        again.json.get("replayed") is True and again.json.get("z_counter") == "1", \
        "first %r during %r status %r again %r" % (first, during, status, again)


z_row_power_cut.state = True

Z_ONCE = [
    ("Z report twice with one key", z_row_twice),
    ("Z report's answer late, same key again", z_row_late),
    ("hub killed at the Z report, same key again", z_row_hub_killed),
    ("power cut at the Z report, register back, same key again", z_row_power_cut),
]


def check_reports_once(f, env):
    """A Z report under a key prints once whatever happens to its answer, and
    GET /receipts/{key} knows it; the Z counter is its evidence. An X report
    and the clock under a key are done once and replayed."""
    for n, (name, row) in enumerate(Z_ONCE):
        key = "z-%d-%d" % (os.getpid(), n)
        hub = None
        try:
            with env.sim(state=getattr(row, "state", False)) as sim, env.hub({"front": sim.port}) as hub:
                ok, what = row(env, sim, hub, key)
                f.check(name, ok, what)
                reports = len(re.findall(r"Z-ОТЧЕТ", sim.tape()))
                f.check(name, sim.state().get("z_reports") == "1" and reports == 1,
                        "z_reports %s, %d on the tape" % (sim.state().get("z_reports"), reports))
                known = hub.client().get("/receipts/" + key)
                f.check(name, known.status == 200 and known.json.get("operation") == "z_report" and
                        known.json.get("outcome") == "done" and
                        known.json.get("answer", {}).get("z_counter") == "1", repr(known))
                other = hub.client().post("/registers/front/reports/x", {}, key=key)
                f.check(name, other.status == 409 and other.json.get("code") == "key_reused", repr(other))
        except Exception as e:  # one row's breakage must not hide the others
            f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))
    name = "X report and clock under a key"
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        key = "x-%d" % os.getpid()
        answers = [c.post("/registers/front/reports/x", {}, key=key) for _ in range(2)]
        reports = len(re.findall(r"^\s+X-ОТЧЕТ\s*$", sim.tape(), re.M))
        f.check(name, [a.status for a in answers] == [200, 200] and answers[1].json.get("replayed") is True and
                reports == 1, "answers %r, %d X reports on the tape" % (answers, reports))
        elsewhere = c.post("/registers/front/clock", {"time": "120000"}, key=key)
        f.check(name, elsewhere.status == 409, repr(elsewhere))
        clock = [c.post("/registers/front/clock", {"time": "120000"}, key=key + "-clock") for _ in range(2)]
        f.check(name, [a.status for a in clock] == [200, 200] and clock[1].json.get("replayed") is True and
                clock[0].json.get("outcome") == "done", repr(clock))


UNPROVEN = [
    # name, route, body, the command whose answer is lost, what the tape shows of it
    ("X report's answer lost", "reports/x", {}, 0x09, r"^\s+X-ОТЧЕТ\s*$"),
    ("clock's answer lost", "clock", {"time": "120000"}, 0x04, None),
]


def check_unproven(f, env):
    """An X report or the clock leaves no counter behind: when its answer
    is lost the hub cannot know whether it was done. The key settles as
    unproven (503 outcome_unproven), and a retry of it sends nothing again,
    so nothing is done twice; a new key does it."""
    for n, (name, route, body, cmd, printed) in enumerate(UNPROVEN):
        key = "unproven-%d-%d" % (os.getpid(), n)
        hub = None
        try:
            with env.sim() as sim, env.hub({"front": sim.port}) as hub:
                c = hub.client()
                c.timeout = 30
                # Done by the register, its every answer to the command cut.
                sim.fault("truncated cmd=0x%02x count=always" % cmd)
                first = c.post("/registers/front/" + route, body, key=key)
                sim.clear_faults()
                deadline = time.monotonic() + 30
                status = c.get("/receipts/" + key)
                while status.json.get("outcome") in ("unknown", "pending") and time.monotonic() < deadline:
                    time.sleep(0.5)
                    status = c.get("/receipts/" + key)
                again = c.post("/registers/front/" + route, body, key=key)
                sent = len([fr for fr in sim.frames() if fr.cmd == cmd])
                f.check(name, first.status == 503 and status.json.get("outcome") == "unproven" and
                        again.status == 503 and (again.json or {}).get("code") == "outcome_unproven" and
                        sent == 1, "first %r status %r again %r; %d requests 0x%02x" % (
                            first, status, again, sent, cmd))
                if printed:
                    reports = len(re.findall(printed, sim.tape(), re.M))
                    f.check(name, reports == 1, "%d on the tape" % reports)
                fresh = c.post("/registers/front/" + route, body, key=key + "-new")
                f.check(name, fresh.status == 200 and
                        len([fr for fr in sim.frames() if fr.cmd == cmd]) == 2, repr(fresh))
        except Exception as e:  # one row's breakage must not hide the others
            f.check(name, False, "raised %r; the hub said:\n%s" % (e, hub.output()[-2000:] if hub else ""))


# ---- cash moved exactly once ----------------------------------------------

CASH_ONCE = [
    # name, route, the command whose answer is lost, sum, drawer before, drawer after
    ("cash-in answer lost, same key again", "cash-in", "0x10", 1500, 0, 1500),
    ("cash-out answer lost, same key again", "cash-out", "0x18", 400, 1000, 600),
]


def check_cash_once(f, env):
    """The register moves the money and its answer is cut; the till posts the
    key again. The money moves once, and both answers say it moved."""
    for n, (name, route, cmd, total, before, after) in enumerate(CASH_ONCE):
        with env.sim() as sim, env.hub({"front": sim.port}) as hub:
            if before:
                sim.set("cash", before)
            c = hub.client()
            key = "cash-once-%d-%d" % (os.getpid(), n)
            sim.fault("truncated cmd=%s count=always" % cmd)
            first = c.post("/registers/front/" + route, {"sum": total}, key=key)
            sim.clear_faults()
            again = c.post("/registers/front/" + route, {"sum": total}, key=key)
            f.check(name, first.status in (200, 503) and again.status == 200 and
                    again.json.get("outcome") == "closed", "first %r again %r" % (first, again))
            moves = len([fr for fr in sim.frames() if fr.cmd == int(cmd, 16)])
            f.check(name, sim.state().get("cash") == str(after) and moves == 1,
                    "drawer %s (expected %s), %d %s requests" % (sim.state().get("cash"), after, moves, route))


# ---- what a register fault answers -----------------------------------------

def two_lines(name):
    body = sale(name)
    body["lines"].append({"name": name + " 2", "price": 100, "quantity": 1, "tax": 1})
    return body


FAULT_ANSWERS = [
    # name, simulator commands, path, body, status, code, ErrorCode, step,
    # the register's error byte
    ("paper out before the receipt", ["set paper=out"], "/registers/front/receipts", sale("Бумага 1"),
     422, "register_refused", 13, "line", 2),
    ("paper out at the second line", ["error=2 status=0x02 cmd=0x12 skip=1"], "/registers/front/receipts",
     two_lines("Бумага 2"), 422, "register_refused", 13, "line", 2),
    ("wrong password byte at the line", ["error=21 cmd=0x12"], "/registers/front/receipts", sale("Пароль"),
     422, "register_refused", 17, "line", 21),
    # Error bytes whose code otherwise means a fault of the line: the
    # register answered, so it is a refusal, and nothing is asked again.
    ("a tax group the register lacks at the line", ["error=24 cmd=0x12"], "/registers/front/receipts",
     sale("Группа"), 422, "register_refused", 5, "line", 24),
    ("an error byte of code 1 at the payment", ["error=5 cmd=0x14"], "/registers/front/receipts",
     sale("Оплата"), 422, "register_refused", 1, "payment", 5),
    ("an error byte of code 5 at the X report", ["error=22 cmd=0x09"], "/registers/front/reports/x", {}, 422,
     "register_refused", 5, None, 22),
    ("paper out at the X report", ["set paper=out"], "/registers/front/reports/x", {}, 422,
     "register_refused", 13, None, 2),
    ("paper out at cash in", ["set paper=out"], "/registers/front/cash-in", {"sum": 100}, 422,
     "register_refused", 13, None, 2),
    ("the register silent", ["silence count=always"], "/registers/front/receipts", sale("Тишина"), 503,
     "register_not_answering", 7, None, None),
]


def check_fault_answers(f, env):
    """A register that answers with a refusal gets the refusal status with
    its code and the step; only a register that does not answer is 503."""
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        for name, commands, path, body, status, code, error_code, step, error_byte in FAULT_ANSWERS:
            cash_before = sim.state().get("cash")
            for command in commands:
                sim.fault(command)
            try:
                answer = c.post(path, body, key="fault-%d-%s" % (os.getpid(), name.replace(" ", "-")))
            finally:
                sim.clear_faults()
                sim.set("paper", "ok")
            a = answer.json or {}
            f.check(name, answer.status == status and a.get("code") == code and
                    a.get("ErrorCode") == error_code and isinstance(a.get("ErrorMessage"), str),
                    "%r, expected %s %s ErrorCode %s" % (answer, status, code, error_code))
            if step:
                f.check(name, a.get("step") == step, "step %r, expected %r" % (a.get("step"), step))
            f.check(name, a.get("register_error") == error_byte and
                    (error_byte is None or "error byte %d" % error_byte in a.get("message", "")),
                    "register_error %r, expected %r" % (a.get("register_error"), error_byte))
            for line in body.get("lines", []):
                f.check(name, printed_sales(sim.tape(), line["name"]) == 0,
                        "a refused receipt reached the tape:\n%s" % sim.tape()[-800:])
            f.check(name, sim.state().get("cash") == cash_before, "the drawer moved: %r" % sim.state())
        # Once the register answers again it is served as before.
        after = c.post("/registers/front/receipts", sale("После"))
        f.check("served after the faults", after.status == 200 and printed_sales(sim.tape(), "После") == 1,
                repr(after))


def check_text_changes(f, env):
    """Texts the register cuts or prints otherwise are printed so, and the
    answer names each with what the register printed; texts it prints as
    written are not named. With exact_texts the same receipt is refused,
    naming the first such field, and nothing prints."""
    name = "texts the register changes"
    long_name = "Сыр " + "ж" * 56  # 60 characters, the register takes 50
    body = {"kind": "sale", "lines": [
        {"name": "Хлеб", "price": 100, "quantity": 1, "tax": 1},
        {"name": long_name, "price": 200, "quantity": 1, "tax": 1},
        {"name": "Б\u0456лий №5", "price": 300, "quantity": 1, "tax": 1}],
        "payments": [{"type": "cash", "sum": 0}]}
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        exact = c.post("/registers/front/receipts", dict(body, exact_texts=True), key="exact-%d" % os.getpid())
        f.check(name, exact.status == 400 and (exact.json or {}).get("field") == "lines[1].name" and
                "Хлеб" not in sim.tape(), repr(exact))
        answer = c.post("/registers/front/receipts", body, key="changes-%d" % os.getpid())
        wanted = [{"field": "lines[1].name", "printed": long_name[:50]},
                  {"field": "lines[2].name", "printed": "Бiлий N5"}]
        f.check(name, answer.status == 200 and (answer.json or {}).get("changes") == wanted,
                "%r, expected the changes %r" % (answer, wanted))
        tape = sim.tape()
        f.check(name, "Бiлий N5" in tape and long_name[:20] in tape and long_name not in tape, tape[-800:])
        replay = c.post("/registers/front/receipts", body, key="changes-%d" % os.getpid())
        f.check(name, replay.status == 200 and replay.json.get("changes") == wanted, repr(replay))
        plain = c.post("/registers/front/receipts", sale("Молоко"))
        f.check(name, plain.status == 200 and plain.json.get("changes") == [], repr(plain))


def check_left_open(f, env):
    """The paper runs out at the payment and the register refuses the
    cancellation too: the receipt stays open on the register. The hub says
    so, refuses the next receipt clearly and prints nothing of it; once
    paper is in it cancels the open receipt first and prints the next one
    once."""
    name = "receipt left open, paper out"
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        paper_out = "error=2 status=0x02 count=always cmd="
        sim.fault(paper_out + "0x0F")  # CancelReceipt
        sim.fault(paper_out + "0x14")  # Payment
        first = c.post("/registers/front/receipts", sale("Открытый"), key="open-%d" % os.getpid())
        a = first.json or {}
        f.check(name, first.status == 422 and a.get("ErrorCode") == 13 and a.get("step") == "payment" and
                a.get("outcome") == "refused" and a.get("receipt_left_open") is True, "first %r" % first)
        f.check(name, sim.state().get("receipt") != "none", "no receipt left open: %r" % sim.state())
        key = "next-%d" % os.getpid()
        refused = c.post("/registers/front/receipts", sale("Следующий"), key=key)
        a = refused.json or {}
        f.check(name, refused.status == 422 and a.get("ErrorCode") == 13 and
                a.get("step") == "cancel_open_receipt" and a.get("code") == "register_refused",
                "without paper: %r" % refused)
        f.check(name, "Следующий" not in sim.tape(), "printed without paper:\n%s" % sim.tape())
        sim.clear_faults()  # paper is in again
        again = c.post("/registers/front/receipts", sale("Следующий"), key=key)
        f.check(name, again.status == 200 and again.json.get("outcome") == "closed", "with paper: %r" % again)
        tape = sim.tape()
        f.check(name, printed_sales(tape, "Следующий") == 1 and printed_sales(tape, "Открытый") == 0 and
                CANCELLED in tape, "tape:\n%s" % tape)
        f.check(name, sim.state().get("sales_number") == "1", "state %r" % sim.state())


# ---- bad requests ---------------------------------------------------------

def deep(n):
    return "[" * n + "]" * n


BAD_REQUESTS = [
    # name, method, path, body, token, extra curl args, status, code, field
    ("no token", "POST", "/registers/front/receipts", sale(), None, [], 401, "unauthorized", None),
    ("wrong token", "POST", "/registers/front/receipts", sale(), "x" * 27, [], 401, "unauthorized", None),
    ("token in the URL", "GET", "/registers?token=" + TOKEN, None, None, [], 400, "token_in_url", None),
    ("bad JSON", "POST", "/registers/front/receipts", '{"kind": "sale", "lines": [', TOKEN, [], 400,
     "bad_json", None),
    ("too deep JSON", "POST", "/registers/front/receipts", '{"kind": %s}' % deep(40), TOKEN, [], 400,
     "bad_json", None),
    ("missing field", "POST", "/registers/front/receipts", {"kind": "sale", "payments": [{"type": "cash", "sum": 0}]},
     TOKEN, [], 400, "bad_document", "lines"),
    ("negative quantity", "POST", "/registers/front/receipts", sale(quantity=-1), TOKEN, [], 400,
     "bad_document", "lines[0].quantity"),
    ("four decimals", "POST", "/registers/front/receipts", sale(quantity=1.2345), TOKEN, [], 400,
     "bad_document", "lines[0].quantity"),
    ("unknown tax group", "POST", "/registers/front/receipts", sale(tax=9), TOKEN, [], 400, "bad_document",
     "lines[0].tax"),
    # A misspelt field would print the receipt without it; of two equal
    # keys nobody can tell which counts.
    ("unknown field", "POST", "/registers/front/receipts",
     dict(sale(), discount=[{"tax": 1, "sum": 10}]), TOKEN, [], 400, "bad_document", "discount"),
    ("a key twice", "POST", "/registers/front/receipts",
     '{"kind": "sale", "kind": "refund", "lines": [], "payments": []}', TOKEN, [], 400, "bad_json", None),
    ("unknown payment type", "POST", "/registers/front/receipts",
     dict(sale(), payments=[{"type": "bitcoin", "sum": 0}]), TOKEN, [], 400, "bad_document",
     "payments[0].type"),
    ("oversize body", "POST", "/registers/front/receipts",
     dict(sale(), comment="x" * 70000), TOKEN, [], 413, "body_too_large", None),
    ("unknown route", "GET", "/nowhere", None, TOKEN, [], 404, "not_found", None),
    ("unknown register", "POST", "/registers/back/receipts", sale(), TOKEN, [], 404, "unknown_register", None),
    ("bad Idempotency-Key", "POST", "/registers/front/receipts", sale(), TOKEN,
     ["-H", "Idempotency-Key: a b"], 400, "bad_idempotency_key", None),
    ("foreign origin", "POST", "/registers/front/receipts", sale(), TOKEN, ["-H", "Origin: http://evil.example"],
     403, "origin_not_allowed", None),
    ("preflight from a foreign origin", "OPTIONS", "/registers/front/receipts", None, None,
     ["-H", "Origin: http://evil.example", "-H", "Access-Control-Request-Method: POST"], 403,
     "origin_not_allowed", None),
]


def check_bad_requests(f, env):
    with env.sim() as sim, env.hub({"front": sim.port},
                                    extra={"allowed_origins": ["http://till.local"]}) as hub:
        for name, method, path, body, token, extra, status, code, field in BAD_REQUESTS:
            got, answer = curl(hub.port, method, path, body, token=token, extra=extra)
            f.check(name, got == status, "status %s, expected %s: %r" % (got, status, answer))
            f.check(name, isinstance(answer, dict) and answer.get("code") == code and
                    isinstance(answer.get("message"), str) and answer["message"],
                    "error shape: %r" % answer)
            if field:
                f.check(name, isinstance(answer, dict) and answer.get("field") == field,
                        "field %r, expected %r" % (answer and answer.get("field"), field))
        f.check("bad requests", CLOSED not in sim.tape() and sim.state().get("receipt") == "none",
                "something reached the tape:\n%s" % sim.tape())
        # A till's own origin gets its preflight answered, for its headers only.
        r = subprocess.run(["curl", "-s", "-i", "-X", "OPTIONS", "http://127.0.0.1:%d/registers" % hub.port,
                            "-H", "Origin: http://till.local", "-H", "Access-Control-Request-Method: POST"],
                           stdout=subprocess.PIPE, timeout=60)
        head = r.stdout.decode("utf-8", "replace")
        f.check("preflight from the till's origin", head.startswith("HTTP/1.1 204") and
                "Access-Control-Allow-Origin: http://till.local" in head and
                "Authorization" in head, head)
        check_slow_client(f, hub)
        check_late_first_request(f, hub)


def check_late_first_request(f, hub):
    """A client that connects and sends its request only after a pause
    (3 s: a loaded till) within the read time-out (5 s) is answered, not
    closed without a word."""
    name = "late first request"
    late = socket.create_connection(("127.0.0.1", hub.port), timeout=30)
    try:
        time.sleep(3)
        late.sendall(b"GET /registers HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + TOKEN.encode()
                     + b"\r\nConnection: close\r\n\r\n")
        answer = b""
        data = late.recv(4096)
        while data:
            answer += data
            data = late.recv(4096)
    except OSError as e:
        answer = ("%r" % e).encode()
    finally:
        late.close()
    f.check(name, answer.startswith(b"HTTP/1.1 200"), "answered %r" % answer[:200])


def check_slow_client(f, hub):
    """A client that sends half a request and waits is dropped; others are
    served meanwhile."""
    name = "slow client"
    slow = socket.create_connection(("127.0.0.1", hub.port), timeout=30)
    slow.sendall(b"POST /registers/front/receipts HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n")
    started = time.monotonic()
    a = hub.client().get("/registers/front/status")
    f.check(name, a.status == 200, "another client while one is slow: %r" % a)
    try:
        data = slow.recv(4096)
        while data:
            data = slow.recv(4096)
        closed_after = time.monotonic() - started
    except socket.timeout:
        closed_after = None
    slow.close()
    f.check(name, closed_after is not None and closed_after < 15,
            "the slow connection was not dropped (%s)" % closed_after)


# ---- configuration --------------------------------------------------------

BAD_CONFIGS = [
    ("not JSON", "{", "(file)"),
    ("no journal", {"token": TOKEN, "registers": {"a": {"port": 3}}}, "journal"),
    ("open address without a token", {"listen": "0.0.0.0:8760", "journal": "C:\\j",
                                      "registers": {"a": {"port": 3}}}, "token"),
    ("loopback without a token", {"journal": "C:\\j", "registers": {"a": {"port": 3}}}, "token"),
    ("bad listen", {"listen": "8760", "token": TOKEN, "journal": "C:\\j", "registers": {"a": {"port": 3}}},
     "listen"),
    ("port out of range", {"token": TOKEN, "journal": "C:\\j", "registers": {"a": {"port": 300}}},
     "registers.a.port"),
    ("baud not a number", {"token": TOKEN, "journal": "C:\\j", "registers": {"a": {"port": 3, "baud": "fast"}}},
     "registers.a.baud"),
    ("no registers", {"token": TOKEN, "journal": "C:\\j", "registers": {}}, "registers"),
    ("short token", {"token": "abc", "journal": "C:\\j", "registers": {"a": {"port": 3}}}, "token"),
    ("token of spaces", {"token": " " * 16, "journal": "C:\\j", "registers": {"a": {"port": 3}}}, "token"),
    ("token with a control character", {"token": TOKEN + "\u0001", "journal": "C:\\j",
                                        "registers": {"a": {"port": 3}}}, "token"),
    ("connections per address 0", {"token": TOKEN, "journal": "C:\\j", "max_connections_per_address": 0,
                                   "registers": {"a": {"port": 3}}}, "max_connections_per_address"),
]


# The Windows hub has no link to a chain's centre: it refuses the setting
# rather than run as if the shop were linked (the Linux hub takes it).
WINDOWS_ONLY_BAD_CONFIGS = [
    ("a fleet on the Windows hub", {"token": TOKEN, "journal": "C:\\j", "registers": {"a": {"port": 3}},
                                    "fleet": {"url": "nats://127.0.0.1:4222", "shop": "s1"}}, "fleet"),
]


def check_bad_configs(f, env):
    folder = scratch_folder("tavro-hub-config-")
    for name, config, key in BAD_CONFIGS + ([] if MODE["native"] else WINDOWS_ONLY_BAD_CONFIGS):
        path = os.path.join(folder, "c.json")
        with open(path, "w") as out:
            out.write(config if isinstance(config, str) else json.dumps(config))
        r = subprocess.run(program(env.args.wine_run, env.args.hub, "--config", host_path(path)),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        err = r.stderr.decode("utf-8", "replace")
        f.check("config: " + name, r.returncode == 2 and ("bad configuration: %s: " % key) in err,
                "exit %s, stderr %r" % (r.returncode, err))


# ---- the command line -----------------------------------------------------

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "installed",
                       "hub.json")


def run_hub(env, *argv):
    r = subprocess.run(program(env.args.wine_run, env.args.hub, *argv), stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


def check_command_line(f, env):
    """--help, the installed example (refused until it has a token, and
    good with one), the console's address, and the mark that lets
    tavro-cli say the hub holds a port, gone with the hub."""
    rc, out, err = run_hub(env, "--help")
    f.check("--help", rc == 0 and "--config FILE" in out and "--console" in out and "--check" in out,
            "exit %s: %s%s" % (rc, out, err))
    folder = scratch_folder("tavro-hub-example-")
    with open(EXAMPLE, encoding="utf-8") as source:
        example = source.read()
    path = os.path.join(folder, "hub.json")
    with open(path, "w", encoding="utf-8") as out_file:
        out_file.write(example)
    rc, out, err = run_hub(env, "--config", host_path(path), "--check")
    f.check("the installed example", rc == 2 and "bad configuration: token: is required" in err,
            "exit %s: %s%s" % (rc, out, err))
    with open(path, "w", encoding="utf-8") as out_file:
        out_file.write(example.replace('"token": ""', '"token": "%s"' % TOKEN))
    rc, out, err = run_hub(env, "--config", host_path(path), "--check")
    f.check("the installed example with a token", rc == 0, "exit %s: %s%s" % (rc, out, err))
    rc, out, err = run_hub(env, "--config", host_path(path), "--console-url")
    f.check("--console-url", rc == 0 and out.strip() == "http://127.0.0.1:8760/", "exit %s: %s%s" % (rc, out, err))

    # The native hub marks its lines in its own way, and has no service
    # manager to stop it: signals do.
    if MODE["native"]:
        check_native_lines(f, env)
        return
    # The mark, on ports no simulator uses (2..8 are theirs): Wine opens a
    # pty's COM port twice where Windows refuses the second open, so the
    # port the hub holds is one that does not open here either; the other
    # is no register's.
    def cli_status(port):
        r = subprocess.run([env.args.wine_run, env.args.cli, "--port", str(port), "status"],
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return r.returncode, r.stderr.decode("utf-8", "replace")

    with env.hub({"front": 249}):
        rc, err = cli_status(249)
        f.check("held by the hub", rc != 0 and "COM249 is held by the register hub; use the console" in err,
                "tavro-cli on the hub's port: exit %s: %s" % (rc, err))
        rc, err = cli_status(248)
        f.check("held by the hub", rc != 0 and "cannot open COM248" in err and "register hub" not in err,
                "tavro-cli on another port: exit %s: %s" % (rc, err))
    rc, err = cli_status(249)
    f.check("held by the hub", rc != 0 and "register hub" not in err,
            "tavro-cli once the hub is gone: exit %s: %s" % (rc, err))



def check_native_lines(f, env):
    """A register named by a COM number of ports.conf, by its device path
    and by its address; each line marked as the hub's while it serves and
    free once SIGTERM or SIGINT has stopped it cleanly (exit 0, the journal
    whole: the key answers again after the start that follows)."""
    tcp = [] if MODE["line"] == "tcp" else ["--tcp", "127.0.0.1:0"]
    with env.sim() as by_number, env.sim(*tcp) as by_path:
        device = by_path.link
        address = re.search(r"listening on (127\.0\.0\.1:\d+)", by_path.log()).group(1)
        lines = {"number": hubharness.LINES["COM%d" % by_number.port], "path": device}
        for sig, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT")):
            case = "native lines, stopped by " + name
            work = scratch_folder("tavro-hub-lines-")
            registers = {"number": by_number.port, "path": device}
            key = "lines-%d-%s" % (os.getpid(), name)
            hub = env.hub(registers, workdir=work)
            try:
                c = hub.client()
                listed = {r["id"]: r for r in (c.get("/registers").json or {}).get("registers", [])}
                f.check(case, listed.get("number", {}).get("port") == by_number.port and
                        listed.get("path", {}).get("port") == device and
                        all(r.get("connected") for r in listed.values()), "listed %r" % listed)
                first = c.post("/registers/path/receipts", sale("Линия"), key=key)
                f.check(case, first.status == 200, "receipt on the device path: %r" % first)
                f.check(case, all(hub_holds(line) for line in lines.values()),
                        "the hub's lines are not marked: %r" % lines)
                rc = hub.stop(sig)
                said = hub.output()
                f.check(case, rc == 0 and "stopping" in said and "tavro-hub: stopped" in said,
                        "exit %s: %s" % (rc, said))
                f.check(case, not any(hub_holds(line) for line in lines.values()),
                        "a mark outlived the hub: %r" % lines)
                hub.start()
                again = hub.client().post("/registers/path/receipts", sale("Линия"), key=key)
                f.check(case, again.status == 200 and again.json.get("replayed") is True,
                        "after the restart: %r" % again)
            finally:
                hub.close()
        f.check("native lines", printed_sales(by_path.tape(), "Линия") == 2, "tape:\n%s" % by_path.tape())
        # An address in the configuration reaches the simulator's TCP port.
        case = "native lines, an address"
        with env.hub({"tcp": 0}, extra={"registers": {"tcp": {"port": address, "baud": 9600}}}) as hub:
            a = hub.client().get("/registers/tcp/status")
            f.check(case, a.status == 200 and hub_holds(address), "status %r" % a)
        # A device path that is no device is refused by the register, not
        # by the configuration: the register may be plugged in later.
        case = "native lines, a missing device"
        with env.hub({"gone": 0}, extra={"registers": {"gone": {"port": "/dev/ttyNOSUCH9"}}}) as hub:
            a = hub.client().get("/registers/gone/status")
            f.check(case, a.status == 503 and "/dev/ttyNOSUCH9" in json.dumps(a.json, ensure_ascii=False),
                    "status %r" % a)
    # A hub run with no home folder (a service without HOME) has no user's
    # ports.conf: the console refuses to map a port rather than write the
    # machine's file, which is root's.
    case = "native lines, a console without a home folder"
    machine = "/etc/tavro/ports.conf"
    before = open(machine, "rb").read() if os.path.exists(machine) else None
    homeless = env.hub({"gone": 0}, extra={"registers": {"gone": {"port": "/dev/ttyNOSUCH9"}}})
    try:
        bare = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_CONFIG_HOME", "JOURNAL_STREAM")}
        homeless.stop()
        homeless.env = lambda: bare
        homeless.start()
        c = homeless.client()
        mapped = c.request("PUT", "/ports/201", {"address": "127.0.0.1:4001"})
        unmapped = c.request("DELETE", "/ports/201")
        after = open(machine, "rb").read() if os.path.exists(machine) else None
        f.check(case, mapped.status == 400 and "no home folder" in mapped.body.decode("utf-8", "replace") and
                unmapped.status == 400 and after == before, "map %r, unmap %r" % (mapped, unmapped))
    finally:
        homeless.close()


# ---- the API description --------------------------------------------------

def described_routes(path):
    """(METHOD, path) of every operation in the description's paths. The
    file is read by its layout (a path two spaces in, its methods four):
    no YAML library is part of the test environment."""
    routes, current, in_paths = set(), None, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if re.match(r"^\S", line):
                in_paths = line.startswith("paths:")
                current = None
                continue
            m = re.match(r"^  (/\S*):\s*$", line)
            if in_paths and m:
                current = m.group(1)
                continue
            m = re.match(r"^    (get|post|put|delete|patch):\s*$", line)
            if in_paths and m and current:
                routes.add((m.group(1).upper(), current))
    return routes


def check_openapi(f, env):
    name = "API description"
    r = subprocess.run(program(env.args.wine_run, env.args.hub, "--list-routes"), stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    served = {tuple(line.split(" ", 1)) for line in r.stdout.decode().splitlines() if line.strip()}
    described = described_routes(env.args.openapi)
    f.check(name, served and served == described,
            "served but not described: %s; described but not served: %s" %
            (sorted(served - described), sorted(described - served)))
    # The list is the server's table: every route answers, none is unknown.
    with env.sim() as sim, env.hub({"front": sim.port}) as hub:
        c = hub.client()
        for method, path in sorted(served):
            concrete = path.replace("{id}", "front").replace("{key}", "no-such-key")
            a = c.request(method, concrete, raw=b"{}" if method == "POST" else None)
            f.check(name, not (a.status == 404 and a.json and a.json.get("code") == "not_found"),
                    "%s %s is not served: %r" % (method, concrete, a))


# The test runs as slices of about equal time, each a CTest test of its own
# that runs beside the others: every hub listens on a port the system picks,
# keeps its journal and configuration in a folder of its own and writes no
# registry key, and a slice holds at most two COM ports at a time. The dead
# line's row waits out the hub's time-outs: it is a slice by itself.
GROUPS = {
    "keys": [lambda f, env: check_exactly_once(f, env, lambda row: not getattr(row, "dead_line", False)),
             check_journal_kept, check_key_hub_wide],
    "dead_line": [lambda f, env: check_exactly_once(f, env, lambda row: getattr(row, "dead_line", False)),
                  check_exchanges_per_receipt, check_printed_elsewhere],
    "registers": [check_side_by_side, check_silent_in_list, check_cash_once, check_reports_once],
    "journal": [check_journal_damage, check_journal_page_damaged, check_journal_routes, check_killed_at_each_step,
                check_day_reconciled, check_keyless_journalled, check_register_replaced, check_keyless_replaced],
    "disk_full": [check_journal_full],
    "requests": [check_other_routes, check_fault_answers, check_text_changes, check_unproven, check_left_open,
                 check_bad_requests,
                 check_bad_configs, check_command_line, check_openapi],
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--native", action="store_true", help="the native tavro-hub, no Wine")
    p.add_argument("--line", choices=("pty", "tcp"), default="pty",
                   help="natively: the hub reaches the simulators on their ptys or on TCP")
    for name in ("--sim", "--hub", "--openapi"):
        p.add_argument(name, required=True)
    for name in ("--wine-run", "--prefix", "--cli"):
        p.add_argument(name)
    p.add_argument("--group", required=True, choices=sorted(GROUPS))
    # Every slice the build runs, so that a slice added here and not there
    # fails instead of never running.
    p.add_argument("--all-groups", required=True, help="the slices the build runs, separated by ';'")
    args = p.parse_args()
    if args.native:
        hubharness.configure(native=True, line=args.line)
        # The simulators' COM links live in a folder of this run's own.
        args.prefix = args.prefix or scratch_folder("tavro-hub-lines-")
    elif not (args.wine_run and args.prefix and args.cli):
        p.error("--wine-run, --prefix and --cli are needed without --native")
    listed = set(args.all_groups.split(";"))
    if listed != set(GROUPS):
        print("the build runs the slices %s, the test has %s" % (sorted(listed), sorted(GROUPS)))
        return 1
    env = Env(args)
    f = Failures()
    try:
        for check in GROUPS[args.group]:
            check(f, env)
    except Skipped as e:
        print("skipped: %s" % e)
        return SKIPPED
    return f.exit_code("hub " + args.group)


if __name__ == "__main__":
    sys.exit(main())
