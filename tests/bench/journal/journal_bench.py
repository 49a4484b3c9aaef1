#!/usr/bin/env python3
"""The journal's start time, memory and export speed by its size. For each
record count it writes a journal of the old format (the last 5,000
receipts within one day), lets tavro-hub.exe carry it over at its first
start, then measures a second start (to "listening"), the hub's resident
memory after it (the median of three starts), and the export of that day (5,000 receipts) as CSV and as
JSON lines. A benchmark, run by hand, never by ctest:

  python3 tests/bench/journal/journal_bench.py --wine-run build/win64/wine-run \\
      --hub build/win64/bin/tavro-hub.exe [--counts 10000,100000,1000000]
"""
import argparse
import json
import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "hub"))
from hubharness import Hub, scratch_folder  # noqa: E402

DAY = 5000


def write_old_journal(path, count, now):
    """`count` closed sales; the newest DAY of them within the last day."""
    step = 86400 / DAY
    with open(path, "w", encoding="utf-8") as out:
        for i in range(count):
            written = int(now - (count - i) * step)
            request = json.dumps({"route": "receipts", "body": {
                "kind": "sale", "lines": [{"name": "Товар %d" % (i % 977), "price": 350 + i % 50,
                                           "quantity": 1 + i % 3, "tax": 1}],
                "payments": [{"type": "cash", "sum": 0}]}}, ensure_ascii=False)
            out.write(json.dumps({"key": "bench-%d" % i, "register": "front", "operation": "sale",
                                  "request": request, "state": "closed", "counter_before": str(i),
                                  "answered": True, "http_status": 200,
                                  "answer": {"outcome": "closed", "register": "front", "key": "bench-%d" % i,
                                             "receipt_number": str(i + 1)},
                                  "written": written}, ensure_ascii=False) + "\n")


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def timed_start(args, work):
    os.path.exists(os.path.join(work, "hub.out")) and os.remove(os.path.join(work, "hub.out"))
    started = time.monotonic()
    hub = Hub(args.wine_run, args.hub, {"front": 250}, extra={"journal_keep_days": 3650}, workdir=work)
    return hub, time.monotonic() - started


def export(hub, fmt, since):
    c = hub.client()
    started = time.monotonic()
    a = c.get("/journal/export?format=%s&from=%s" % (fmt, urllib.parse.quote(since)))
    took = time.monotonic() - started
    rows = a.body.count(b"\n") - (1 if fmt == "csv" else 0)
    return took, rows, len(a.body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--wine-run", required=True)
    p.add_argument("--hub", required=True)
    p.add_argument("--counts", default="10000,100000")
    args = p.parse_args()
    print("%10s %12s %12s %10s %10s %14s %14s" % ("records", "carry over", "start", "memory",
                                                  "file", "day csv", "day jsonl"))
    baseline = None
    for count in [0] + [int(n) for n in args.counts.split(",")]:
        work = scratch_folder("tavro-journal-bench-")
        os.makedirs(os.path.join(work, "journal"))
        now = time.time()
        if count:
            write_old_journal(os.path.join(work, "journal", "journal.jsonl"), count, now)
        hub, first = timed_start(args, work)
        # The median of three starts: the first start of a Wine program
        # after another's end is slower for reasons of Wine's own.
        starts = []
        for _ in range(3):
            hub.kill()
            hub, took = timed_start(args, work)
            starts.append(took)
        start = sorted(starts)[1]
        time.sleep(1)
        memory = rss_kb(hub.proc.pid)
        baseline = memory if baseline is None else baseline
        since = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now - 86400 + 1))
        csv_took, csv_rows, _ = export(hub, "csv", since)
        lines_took, lines_rows, _ = export(hub, "jsonl", since)
        hub.kill()
        db = os.path.join(work, "journal", "journal.db")
        size = sum(os.path.getsize(db + s) for s in ("", "-wal") if os.path.exists(db + s))
        print("%10d %11.2fs %11.2fs %8.1fMB %8.1fMB %7.2fs/%5d %7.2fs/%5d" % (
            count, first, start, memory / 1024, size / 1e6, csv_took, csv_rows, lines_took, lines_rows))
        if count:
            print("%10s %12s %12s %7.2fKB/record (memory above the empty journal's)" % (
                "", "", "", (memory - baseline) / count))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
