#!/usr/bin/env python3
"""tavro-hub's connections (tavro-hub.exe under Wine, or the native
tavro-hub with --native), against clients that try to
stop it: slow ones holding connections, one address opening many, bodies
that never end, a length it cannot take; and the
small cases of the request checks as a table.

Every client is on loopback. The slow clients come from addresses of
127.0.0.0/8 other than 127.0.0.1 (Linux answers on all of them), a few per
address, so that the cap per address does not hide what the gate does.

usage: hub_transport_e2e.py --wine-run W --sim S --prefix P --hub EXE
       hub_transport_e2e.py --native [--line pty|tcp] --sim S --hub TAVRO-HUB
"""
import argparse
import os
import select
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hubharness  # noqa: E402
from hubharness import TOKEN, Failures, Hub, Simulator, native_sim_args, note_line, sale, scratch_folder  # noqa: E402

REQUEST_TIMEOUT_MS = 4000
SLOW_CLIENTS = 200
SLOW_PER_ADDRESS = 5
CAP = 8


def connect(port, source="127.0.0.1", timeout=30):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s, limit=1 << 20):
    """Everything the hub sends until it closes (or the socket's time-out)."""
    data = b""
    try:
        while len(data) < limit:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    except OSError:
        pass
    return data


def exchange(port, raw, source="127.0.0.1"):
    s = connect(port, source)
    try:
        s.sendall(raw)
        return read_answer(s)
    finally:
        s.close()


def request(method, path, headers=(), body=b"", token=TOKEN):
    head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" % (method, path)
    if token is not None:
        head += "Authorization: Bearer %s\r\n" % token
    for h in headers:
        head += h + "\r\n"
    if body:
        head += "Content-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
    return head.encode("latin-1") + b"\r\n" + body


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def hub_rss_kb(hub):
    try:
        with open("/proc/%d/status" % hub.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


# ---- slow clients ---------------------------------------------------------

def check_slow_clients(f, hub):
    """200 clients sending one byte every 2 s hold no thread, half of them
    in their headers, half in a body of a declared length: a normal client
    is answered at once meanwhile, and each slow one is answered 408 once
    its request's time is up."""
    name = "200 slow clients"
    slow_head = b"GET /registers HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"p" * 64 + b"\r\n\r\n"
    slow_body = (b"POST /registers/front/receipts HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                 TOKEN.encode() + b"\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n")
    slow = []
    for i in range(SLOW_CLIENTS):
        source = "127.0.%d.%d" % (2 + i // (250 * SLOW_PER_ADDRESS), 2 + (i // SLOW_PER_ADDRESS) % 250)
        slow.append(connect(hub.port, source))
    for i in range(1, len(slow), 2):
        slow[i].sendall(slow_body)
    started = time.monotonic()
    sent = [0] * len(slow)
    answers = [b""] * len(slow)
    open_ = set(range(len(slow)))
    normal_times = []
    next_byte = started
    next_normal = started + 1.0
    # Bounded: the hub must drop them after 4 s; the loop stops at 15 s.
    while open_ and time.monotonic() - started < 15:
        now = time.monotonic()
        if now >= next_byte:
            for i in list(open_):
                if sent[i] < 60:
                    try:
                        slow[i].send(slow_head[sent[i]:sent[i] + 1] if i % 2 == 0 else b"{")
                        sent[i] += 1
                    except OSError:
                        open_.discard(i)
            next_byte += 2.0
        if now >= next_normal and len(normal_times) < 3:
            t = time.monotonic()
            answer = exchange(hub.port, request("GET", "/errors"))
            normal_times.append((time.monotonic() - t, status_of(answer)))
            next_normal += 0.7
        ready, _, _ = select.select([slow[i] for i in open_], [], [], 0.05)
        for s in ready:
            i = slow.index(s)
            try:
                chunk = s.recv(4096)
            except OSError:
                chunk = b""
            answers[i] += chunk
            if not chunk:
                open_.discard(i)
    held_for = time.monotonic() - started
    for s in slow:
        s.close()
    f.check(name, len(normal_times) == 3 and all(t < 1.0 and st == 200 for t, st in normal_times),
            "the normal client beside them: %r (seconds, status)" % normal_times)
    f.check(name, not open_, "%d slow clients still connected after %.1f s" % (len(open_), held_for))
    timed_out = sum(1 for a in answers if status_of(a) == 408)
    f.check(name, timed_out == SLOW_CLIENTS, "%d of %d answered 408: %r" %
            (timed_out, SLOW_CLIENTS, [a[:60] for a in answers if status_of(a) != 408][:3]))


def check_connections_per_address(f, hub):
    name = "connections per address"
    held = [connect(hub.port, "127.0.9.9") for _ in range(CAP)]
    try:
        time.sleep(0.3)
        over = exchange(hub.port, request("GET", "/errors"), source="127.0.9.9")
        f.check(name, status_of(over) == 503 and b'"too_many_connections"' in over,
                "connection %d from one address: %r" % (CAP + 1, over[:200]))
        other = exchange(hub.port, request("GET", "/errors"), source="127.0.9.10")
        f.check(name, status_of(other) == 200, "another address meanwhile: %r" % other[:200])
    finally:
        for s in held:
            s.close()
    time.sleep(0.5)
    again = exchange(hub.port, request("GET", "/errors"), source="127.0.9.9")
    f.check(name, status_of(again) == 200, "the address once its connections closed: %r" % again[:200])


# ---- bodies ---------------------------------------------------------------

def check_chunked_body(f, hub):
    """256 MB in chunks with the token: refused at the body limit, and the
    hub does not grow."""
    name = "chunked 256 MB body"
    before = hub_rss_kb(hub)
    s = connect(hub.port)
    got = {}

    def reader():
        got["answer"] = read_answer(s)

    thread = threading.Thread(target=reader)
    thread.start()
    chunk = b"%x\r\n" % (1 << 20) + b"x" * (1 << 20) + b"\r\n"
    sent = 0
    try:
        s.sendall(b"POST /registers/front/receipts HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                  TOKEN.encode() + b"\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        while sent < 256:
            s.sendall(chunk)
            sent += 1
        s.sendall(b"0\r\n\r\n")
    except OSError:
        pass
    thread.join(30)
    s.close()
    after = hub_rss_kb(hub)
    answer = got.get("answer", b"")
    f.check(name, status_of(answer) == 413 and b'"body_too_large"' in answer, "answer %r" % answer[:200])
    f.check(name, sent < 256, "the hub took all 256 MB")
    f.check(name, before is not None and after is not None and after - before < 32 * 1024,
            "the hub grew from %s to %s kB" % (before, after))


def check_huge_length(f, hub):
    name = "Content-Length 10^12"
    s = connect(hub.port)
    started = time.monotonic()
    s.sendall(b"POST /registers/front/receipts HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
              TOKEN.encode() + b"\r\nContent-Type: application/json\r\nContent-Length: 1000000000000\r\n\r\n{")
    answer = read_answer(s)
    took = time.monotonic() - started
    s.close()
    f.check(name, status_of(answer) == 413 and b'"body_too_large"' in answer, "answer %r" % answer[:200])
    f.check(name, took < 1.0, "answered after %.2f s" % took)


def check_reused_connection(f, hub):
    """Many requests on one connection, each answered in one piece."""
    name = "reused connection"
    s = connect(hub.port)
    one = (b"GET /errors HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + TOKEN.encode() + b"\r\n\r\n")
    answered = 0
    try:
        for _ in range(20):
            s.sendall(one)
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = s.recv(4096)
                if not chunk:
                    break
                head += chunk
            head_part, _, body = head.partition(b"\r\n\r\n")
            length = [int(line.split(b":")[1]) for line in head_part.split(b"\r\n")
                      if line.lower().startswith(b"content-length:")]
            while length and len(body) < length[0]:
                chunk = s.recv(65536)
                if not chunk:
                    break
                body += chunk
            if head_part.startswith(b"HTTP/1.1 200") and length and len(body) == length[0]:
                answered += 1
            else:
                break
    except OSError:
        pass
    finally:
        s.close()
    f.check(name, answered == 20, "%d of 20 requests answered on one connection" % answered)


# ---- the small cases ------------------------------------------------------

SMALL = [
    # name, raw request, status, code, text the answer must hold
    ("NUL in the Authorization header",
     request("GET", "/errors", token=TOKEN + "\0junk"), 401, "unauthorized", None),
    ("tab in the Authorization header",
     request("GET", "/errors", token=TOKEN + "\tjunk"), 401, "unauthorized", None),
    ("scheme in lower case", request("GET", "/errors", token=None,
                                     headers=["Authorization: bearer " + TOKEN]), 200, None, None),
    ("scheme in capitals", request("GET", "/errors", token=None,
                                   headers=["Authorization: BEARER " + TOKEN]), 200, None, None),
    ("token as the scheme's prefix", request("GET", "/errors", token=None,
                                             headers=["Authorization: Bearer" + TOKEN]), 401, "unauthorized",
     None),
    ("preflight lists the console's methods",
     request("OPTIONS", "/registers", token=None,
             headers=["Origin: http://till.local", "Access-Control-Request-Method: DELETE"]), 204, None,
     "Access-Control-Allow-Methods: GET, POST, PUT, DELETE"),
    ("the console page is framed by nobody", request("GET", "/", token=None), 200, None,
     "X-Frame-Options: DENY"),
    ("empty Idempotency-Key", request("POST", "/registers/front/receipts", ["Idempotency-Key:"],
                                      body=b'{"kind": "sale"}'), 400, "bad_idempotency_key", None),
    ("space as Idempotency-Key", request("POST", "/registers/front/receipts", ["Idempotency-Key:  "],
                                         body=b'{"kind": "sale"}'), 400, "bad_idempotency_key", None),
    ("tab as Idempotency-Key", request("POST", "/registers/front/receipts", ["Idempotency-Key: \t"],
                                       body=b'{"kind": "sale"}'), 400, "bad_idempotency_key", None),
    ("Content-Length not a number", request("POST", "/registers/front/receipts",
                                            ["Content-Length: 12abc"]), 400, "bad_request", None),
    ("POST without a length or chunks", request("POST", "/registers/front/receipts"), 400, None, None),
]


def check_small_cases(f, hub, sim):
    for name, raw, status, code, text in SMALL:
        started = time.monotonic()
        answer = exchange(hub.port, raw)
        took = time.monotonic() - started
        f.check(name, status_of(answer) == status, "status %s, expected %s: %r" %
                (status_of(answer), status, answer[:300]))
        if code:
            f.check(name, ('"code":"%s"' % code).encode() in answer, "error code: %r" % answer[-200:])
        if text:
            f.check(name, text.encode() in answer, "no %r in %r" % (text, answer[:400]))
        f.check(name, took < 2.0, "answered after %.2f s" % took)
    f.check("small cases", "ЧЕК" not in sim.tape(), "something printed:\n%s" % sim.tape())


def run_cases(f, hub, sim):
    # The hub's first answers warm it up (its pages, its threads).
    exchange(hub.port, request("GET", "/errors"))
    check_small_cases(f, hub, sim)
    check_reused_connection(f, hub)
    check_huge_length(f, hub)
    check_chunked_body(f, hub)
    check_connections_per_address(f, hub)
    check_slow_clients(f, hub)
    f.check("hub alive", hub.proc.poll() is None, "the hub exited:\n" + hub.output()[-2000:])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--native", action="store_true", help="the native tavro-hub, no Wine")
    p.add_argument("--line", choices=("pty", "tcp"), default="pty")
    for name in ("--sim", "--hub"):
        p.add_argument(name, required=True)
    for name in ("--wine-run", "--prefix"):
        p.add_argument(name)
    args = p.parse_args()
    if args.native:
        hubharness.configure(native=True, line=args.line)
        args.prefix = args.prefix or scratch_folder("tavro-hub-lines-")
    elif not (args.wine_run and args.prefix):
        p.error("--wine-run and --prefix are needed without --native")
    f = Failures()
    extra = {"read_timeout_ms": REQUEST_TIMEOUT_MS, "max_connections_per_address": CAP,
             "allowed_origins": ["http://till.local"]}
    with Simulator(args.sim, args.prefix, extra_args=native_sim_args()) as sim:
        note_line(sim)
        with Hub(args.wine_run, args.hub, {"front": sim.port}, extra=extra) as hub:
            run_cases(f, hub, sim)
    return f.exit_code("hub transport")


if __name__ == "__main__":
    sys.exit(main())
