#!/usr/bin/env python3
"""End-to-end cases of a port number mapped to a network address, under
Wine, on the loopback address only: tavro-sim listens on a TCP port the
system picks, tavro-cli maps a port number to it, and the example sale in
VBScript prints its receipt there as on a COM port (frames and tape
checked). A refused connection gives the code of a missing port, a
simulator stopped in the middle of a receipt the code of a dead line (the
same script against a silent register on a COM port is the reference),
and tavro-cli reaches the register through the mapping, one client at a
time.

usage: network_port_e2e.py --wine-run W --sim S --prefix P --server DLL --cli EXE
                           --examples DIR --regsvr32 EXE --cscript EXE --first-port N
"""
import argparse
import contextlib
import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import (add_registration_options, DLE, ETX, Failures, free_port, parse_answer,  # noqa: E402
                        run_windows, scratch_folder, server_registration, Simulator, steps_of, stuffed_frame,
                        windows_path, WindowsProgram)

OK_TEXT = "Операция выполнена успешно."
LISTENING = re.compile(r"^tavro-sim: listening on (\S+):(\d+) ")
# A port number no test opens: a long mapping value is written under it.
LONG_VALUE_PORT = 253
UNMAPPED_ABSENT_PORT = 200  # no COM200 in the prefix, and never mapped


def tcp_port_of(sim):
    for line in sim.log().splitlines():
        m = LISTENING.match(line)
        if m:
            return int(m.group(2))
    raise RuntimeError("tavro-sim did not say where it listens:\n" + sim.log())


class Tools:
    def __init__(self, args):
        self.args = args
        self.dir = scratch_folder("tavro-net-")

    def run(self, exe, arguments, timeout=120):
        return run_windows(self.args.wine_run, exe, arguments, timeout)

    def cli(self, *arguments):
        return self.run(self.args.cli, list(arguments))

    def cscript(self, script, *arguments, timeout=120):
        return self.run(self.args.cscript, ["//nologo", windows_path(script)] + [str(a) for a in arguments],
                        timeout)

    def script(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(text.encode("cp1251"))
        return path


def network_sim(tools, *extra):
    return Simulator(tools.args.sim, tools.args.prefix, extra_args=["--tcp", "0"] + list(extra))


def check_map_commands(f, tools, port, tcp_port):
    name = "port map"
    address = "127.0.0.1:%d" % tcp_port
    rc, out, err = tools.cli("port", "map", port, address)
    f.check(name, rc == 0 and ("COM%d -> %s" % (port, address)) in out, "map: %s %s %s" % (rc, out, err))
    rc, out, err = tools.cli("port", "list")
    f.check(name, rc == 0 and ("COM%d -> %s (this user)" % (port, address)) in out, "list: %s %s" % (out, err))
    # A text that is not HOST:PORT is refused and nothing is written.
    for bad in ("127.0.0.1", "127.0.0.1:70000", "bad host:1"):
        rc, out, err = tools.cli("port", "map", port, bad)
        f.check(name, rc == 2 and "is not HOST:PORT" in err, "map %r: %s %s %s" % (bad, rc, out, err))
    rc, out, _ = tools.cli("port", "list")
    f.check(name, ("COM%d -> %s" % (port, address)) in out, "a refused map changed the mapping: %s" % out)
    rc, out, err = tools.cli("port", "map", 0, address)
    f.check(name, rc == 2, "port 0 accepted: %s %s" % (out, err))
    # The machine's mapping of the same port is shown, and that this user's wins.
    rc, out, err = tools.cli("port", "map", port, "127.0.0.1:1", "--all-users")
    f.check(name, rc == 0 and "(all users)" in out, "map --all-users: %s %s %s" % (rc, out, err))
    rc, out, _ = tools.cli("port", "list")
    f.check(name, ("COM%d -> 127.0.0.1:1 (all users), overridden by this user's mapping" % port) in out,
            "list with both mappings:\n%s" % out)
    rc, out, err = tools.cli("port", "unmap", port, "--all-users")
    f.check(name, rc == 0 and "unmapped (all users)" in out, "unmap --all-users: %s %s %s" % (rc, out, err))


def check_sale(f, tools, port):
    """The example sale, unchanged, on a port that is mapped to the network."""
    name = "sale over tcp"
    with network_sim(tools) as sim:
        check_map_commands(f, tools, port, tcp_port_of(sim))
        rc, out, err = tools.cscript(os.path.join(tools.args.examples, "sale.vbs"), port)
        expected = [
            ("Open", 0, OK_TEXT), ("BeginReceipt", 0, OK_TEXT), ("PrintRecItem", 0, OK_TEXT),
            ("PrintRecItem", 0, OK_TEXT), ("Payment", 0, OK_TEXT), ("SalesRecOpened", 0, ""),
            ("CashOut", 20, "Недостаточно денег в денежном ящике."), ("CashSum", 18170, ""),
            ("Close", 0, OK_TEXT),
        ]
        f.check(name, steps_of(out) == expected, "script printed\n%s%s\nexpected %s" % (out, err, expected))
        frames = sim.frames()
        items = [fr for fr in frames if fr.cmd == 0x12]
        f.check(name, len(items) == 2 and "Хлеб".encode("cp866") in items[0].data
                and "Молоко".encode("cp866") in items[1].data, "item requests %s" % items)
        f.check(name, any(fr.cmd == 0x14 and fr.data == bytes([3]) + (20000).to_bytes(4, "little") + b"\x00"
                          for fr in frames), "no cash payment in %s" % frames)
        f.check(name, all(fr.valid for fr in frames), "an invalid frame reached the register: %s" % frames)
        # Every request came over the network: nobody opened the pty.
        f.check(name, "tcp client 127.0.0.1:" in sim.log(), "no tcp client in the log:\n" + sim.log())
        tape = sim.tape()
        for text in ("Хлеб", "Молоко", "ИТОГО", "181.70", "СДАЧА", "18.30"):
            f.check(name, text in tape, "tape lacks %r:\n%s" % (text, tape))
        state = sim.state()
        f.check(name, state.get("receipt") == "none" and state.get("cash") == "18170", "state %s" % state)


OPEN_VBS = """\
Option Explicit
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
p.Open {port}
WScript.Echo "{label}: " & p.ErrorCode & " " & p.ErrorMessage
"""


def check_refused(f, tools, port):
    """A mapped port where nothing listens, and a malformed mapping, open as a
    missing COM port does."""
    name = "refused"

    def open_step(label, number):
        script = tools.script(label + ".vbs", OPEN_VBS.format(port=number, label=label))
        _, out, err = tools.cscript(script)
        steps = steps_of(out)
        f.check(name, len(steps) == 1, "%s printed %s %s" % (label, out, err))
        return steps[0][1:] if steps else None

    missing = open_step("Missing", UNMAPPED_ABSENT_PORT)
    f.check(name, missing is not None and missing[0] == 4, "a missing port gave %s" % (missing,))
    tools.cli("port", "map", port, "127.0.0.1:%d" % free_port())
    # The reason reaches the technician: on tavro-cli's error line and in
    # the check of the mappings.
    rc, out, err = tools.cli("--port", port, "status")
    f.check(name, rc == 1 and re.search(r"cannot open COM%d: error 4 .*\(COM%d is mapped to 127\.0\.0\.1:\d+: "
                                        r"127\.0\.0\.1:\d+ refused the connection" % (port, port), err),
            "status on a refused mapping: %s %s %s" % (rc, out, err))
    rc, out, err = tools.cli("port", "list", "--check")
    f.check(name, rc == 1 and ("COM%d: does not open: " % port) in out and "refused the connection" in out,
            "port list --check on a refused mapping: %s %s %s" % (rc, out, err))
    started = time.monotonic()
    refused = open_step("Refused", port)
    f.check(name, refused == missing, "refused %s, missing port %s" % (refused, missing))
    f.check(name, time.monotonic() - started < 30, "a refused connection took %.0f s" % (time.monotonic() - started))
    # Written behind tavro-cli's back, as by hand in the registry editor.
    rc, out, err = tools.run("reg", ["add", "HKCU\\Software\\VUDAdaza\\Ports", "/v", "COM%d" % port,
                                     "/t", "REG_SZ", "/d", "no-port-here", "/f"])
    f.check(name, rc == 0, "reg add: %s %s" % (out, err))
    malformed = open_step("Malformed", port)
    f.check(name, malformed == missing, "malformed mapping %s, missing port %s" % (malformed, missing))
    rc, out, _ = tools.cli("port", "list")
    f.check(name, ("COM%d = 'no-port-here'" % port) in out and "counts as missing" in out,
            "list does not flag the malformed mapping:\n%s" % out)
    # A value longer than the driver reads is listed under its own name,
    # not under the name of the value before it.
    rc, out, err = tools.run("reg", ["add", "HKCU\\Software\\VUDAdaza\\Ports", "/v", "COM%d" % LONG_VALUE_PORT,
                                     "/t", "REG_SZ", "/d", "h" * 600 + ":1", "/f"])
    f.check(name, rc == 0, "reg add of a long value: %s %s" % (out, err))
    rc, out, _ = tools.cli("port", "list")
    lines = out.splitlines()
    f.check(name, sum(1 for l in lines if l.startswith("COM%d " % port)) == 1 and
            any(l.startswith("COM%d = 'hhhh" % LONG_VALUE_PORT) and "longer than any HOST:PORT" in l for l in lines),
            "list of a value over 511 bytes:\n%s" % out)
    tools.cli("port", "unmap", LONG_VALUE_PORT)
    rc, out, err = tools.cli("port", "unmap", port)
    f.check(name, rc == 0 and "unmapped" in out, "unmap: %s %s %s" % (rc, out, err))
    rc, out, _ = tools.cli("port", "list")
    f.check(name, ("COM%d " % port) not in out, "still listed after unmap:\n%s" % out)


# A receipt cut off after its first item: the script waits for the test to
# cut the line, then goes on as a till would.
MID_RECEIPT_VBS = """\
Option Explicit
Dim p, fso, flag
Set fso = CreateObject("Scripting.FileSystemObject")
Set p = CreateObject("VUDAdaza.FiscalPrinter")
Sub Report(name)
    WScript.Echo name & ": " & p.ErrorCode & " " & p.ErrorMessage
End Sub
p.Open {port}
Report "Open"
p.BeginReceipt
Report "BeginReceipt"
p.PrintRecItem "Хлеб", 0, 4590, False, 2, 101
Report "PrintRecItem"
Set flag = fso.CreateTextFile("{ready}")
flag.Close
' Wine's WScript has no Sleep: the wait polls.
Do While Not fso.FileExists("{go}")
Loop
p.PrintRecItem "Молоко", 0, 8990, False, 1, 102
Report "PrintRecItem"
p.Payment 3, 20000
Report "Payment"
p.Close
Report "Close"
"""


def run_cut_receipt(tools, label, port, cut):
    """Runs the receipt, calls cut() once its first item is in, returns the steps."""
    ready = os.path.join(tools.dir, label + ".ready")
    go = os.path.join(tools.dir, label + ".go")
    script = tools.script(label + ".vbs", MID_RECEIPT_VBS.format(
        port=port, ready=windows_path(ready), go=windows_path(go)))
    with WindowsProgram(tools.args.wine_run, tools.args.cscript, ["//nologo", windows_path(script)]) as proc:
        deadline = time.monotonic() + 60
        while not os.path.exists(ready) and proc.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        cut()
        open(go, "w").close()
        proc.wait(120)
        return steps_of(proc.stdout()), proc.stderr()


def check_stopped_mid_receipt(f, tools, port):
    name = "stopped mid-receipt"
    # The reference: the same receipt on a COM port whose register falls silent.
    with Simulator(tools.args.sim, tools.args.prefix) as serial:
        dead_line, err = run_cut_receipt(tools, "silent", serial.port,
                                         lambda: serial.fault("silence count=always"))
    f.check(name, len(dead_line) == 6 and dead_line[3][1] == 7,
            "the silent register gave %s %s" % (dead_line, err))
    with network_sim(tools) as sim:
        tools.cli("port", "map", port, "127.0.0.1:%d" % tcp_port_of(sim))
        stopped, err = run_cut_receipt(tools, "stopped", port, sim.close)
        f.check(name, len([fr for fr in sim.frames() if fr.cmd == 0x12]) == 1,
                "items that reached the register: %s" % sim.frames())
    f.check(name, stopped == dead_line, "stopped simulator gave\n%s\na dead line\n%s\n%s" % (stopped, dead_line, err))
    tools.cli("port", "unmap", port)


def check_reset_after_payment(f, tools, port):
    """The register closes the receipt, then the line is cut before its
    answer: on the serial line the call goes quiet, on the network the
    connection is reset. The till must hear the same from both: the sale is
    done (0), once."""
    name = "reset after payment"
    with Simulator(tools.args.sim, tools.args.prefix) as serial:
        on_serial, err = run_cut_receipt(tools, "cut-serial", serial.port,
                                         lambda: serial.fault("cut cmd=0x14"))
        f.check(name, serial.state().get("receipt") == "none" and serial.tape().count("ИТОГО") == 1,
                "serial register: %s\n%s" % (serial.state(), serial.tape()))
    f.check(name, len(on_serial) == 6 and on_serial[4][:2] == ("Payment", 0),
            "on the serial line the payment gave %s %s" % (on_serial, err))
    with network_sim(tools) as sim:
        tools.cli("port", "map", port, "127.0.0.1:%d" % tcp_port_of(sim))
        on_network, err = run_cut_receipt(tools, "cut-network", port,
                                          lambda: sim.fault("cut cmd=0x14"))
        f.check(name, sim.tape().count("ИТОГО") == 1 and len([fr for fr in sim.frames() if fr.cmd == 0x14]) == 1,
                "network register: %s\n%s" % (sim.frames(), sim.tape()))
    f.check(name, on_network == on_serial,
            "the reset connection gave\n%s\nthe serial line\n%s\n%s" % (on_network, on_serial, err))
    tools.cli("port", "unmap", port)


# The simulator is stopped while the register has one request of the
# receipt in hand and has not carried it out (silence: no answer, nothing
# done), then started again on the same TCP address. The recovery example
# must reach exactly one sale through the same FiscalPrinter object, which
# connects again by itself: (step, faults armed in order, each once the
# frames before it are on the register, the command stopped at and how many
# of it the stopped register got).
RESTART_STEPS = (
    ("first item", [("silence cmd=0x12", 0)], 0x12, 1),
    # The first item answers late so the second can be held.
    ("second item", [("delay=1500 cmd=0x12", 0), ("silence cmd=0x12", 1)], 0x12, 2),
    ("payment", [("silence cmd=0x14", 0)], 0x14, 1),
)


def check_recovery_restarted(f, tools, port):
    import threading
    for step, faults, command, count in RESTART_STEPS:
        name = "recovery.vbs, simulator restarted at the " + step
        tcp = free_port()
        first = Simulator(tools.args.sim, tools.args.prefix, extra_args=["--tcp", str(tcp)])
        try:
            tools.cli("port", "map", port, "127.0.0.1:%d" % tcp)
            result = {}
            client = threading.Thread(target=lambda: result.update(run=tools.cscript(
                os.path.join(tools.args.examples, "recovery.vbs"), port, timeout=180)))
            for fault, after in faults[:1]:
                first.fault(fault)
            client.start()
            deadline = time.time() + 60

            def got(cmd):
                return len([fr for fr in first.frames() if fr.cmd == cmd])
            for fault, after in faults[1:]:
                while got(command) < after and time.time() < deadline:
                    time.sleep(0.02)
                first.fault(fault)
            while got(command) < count and time.time() < deadline:
                time.sleep(0.02)
            time.sleep(0.2)
            # The stopped register closed no receipt: nothing of it counts.
            before = first.state()
            f.check(name, before.get("sales") == "0,0,0,0,0,0" and before.get("sales_number") == "0",
                    "the stopped register %s" % before)
            first.close()
            # Down for a while, as a register switched off and on again.
            time.sleep(1.5)
            second = Simulator(tools.args.sim, tools.args.prefix, extra_args=["--tcp", str(tcp)])
            try:
                client.join(200)
                rc, out, err = result.get("run", (None, "", "the script did not end"))
                steps = steps_of(out)
                f.check(name, ("Sold", -1, "") in steps, "not sold:\n%s %s" % (out, err))
                failed = [(s, c) for s, c, _ in steps if c != 0 and s not in ("Attempt", "Sold")]
                # The step that met the stop reports a dead line; while the
                # register is down Reset fails with 7 (and the script's Open
                # again with 4, the Reset after it with 2), until it is back.
                f.check(name, len(failed) >= 1 and failed[0][1] == 7 and
                        all(c in (7, 4, 2) for _, c in failed[1:]),
                        "failed steps %s:\n%s" % (failed, out))
                f.check(name, ("Reset", 0, "Операция выполнена успешно.") in steps,
                        "Reset never succeeded:\n%s" % out)
                # Exactly one sale, on the register that came back.
                state = second.state()
                # The example's sale (examples_e2e.ONE_SALE), once.
                f.check(name, state.get("sales") == "17180,0,0,0,0,0" and state.get("receipt") == "none"
                        and state.get("sales_number") == "1", "state after the restart %s" % state)
            finally:
                second.close()
        finally:
            first.close()
            tools.cli("port", "unmap", port)


def raw_request(sock, seq, cmd):
    """One request straight on the socket, read as the driver reads."""
    sock.sendall(stuffed_frame(bytes([seq, cmd])))
    got = bytearray()
    dles = 0
    while True:
        b = sock.recv(1)
        if not b:
            break
        got += b
        dles += b[0] == DLE
        if len(got) >= 3 and got[-2] == DLE and got[-1] == ETX and dles % 2 == 0:
            break
    return parse_answer(bytes(got), True)


def check_cli(f, tools, port):
    """tavro-cli on the mapped port; a second client waits its turn."""
    name = "tavro-cli over tcp"
    with network_sim(tools) as sim:
        tcp_port = tcp_port_of(sim)
        tools.cli("port", "map", port, "127.0.0.1:%d" % tcp_port)
        rc, out, err = tools.cli("--port", port, "status")
        f.check(name, rc == 0 and "firmware" in out.lower(), "status: %s %s %s" % (rc, out, err))
        rc, out, err = tools.cli("port", "list", "--check")
        f.check(name, ("COM%d: answers, register " % port) in out,
                "port list --check: %s %s %s" % (rc, out, err))
        with socket.create_connection(("127.0.0.1", tcp_port), timeout=5) as first:
            answer = raw_request(first, 15, 0x00)
            f.check(name, answer.ok and answer.cmd == 0x00, "raw status answer %s" % answer)
            # Served one at a time: the second client is turned away cleanly.
            rc, out, err = tools.cli("--port", port, "status")
            # It connected and was closed before any answer: the port is in
            # use, said as such.
            f.check(name, rc == 1 and "cannot open COM%d: error 4 " % port in err and
                    "(in use by another client)" in err, "a second client: %s %s %s" % (rc, out, err))
        time.sleep(0.3)
        rc, out, err = tools.cli("--port", port, "status")
        f.check(name, rc == 0, "after the first client left: %s %s %s" % (rc, out, err))
        f.check(name, "refused" in sim.log(), "no refusal in the log:\n" + sim.log())
        rc, out, err = tools.cli("--port", port, "--baud", "38400", "status")
        f.check(name, rc == 0, "another line speed: %s %s %s" % (rc, out, err))
        # The technician's search and trace reach a mapped port as they reach a COM port.
        rc, out, err = tools.cli("find", "--ports", "%s-%s" % (port, port), "--baud", "9600")
        f.check(name, rc == 0 and ("found COM%s at 9600:" % port) in out,
                "find on the mapped port: %s %s %s" % (rc, out, err))
        rc, out, err = tools.cli("--trace", "--port", port, "status")
        traced = [l for l in err.splitlines() if (" COM%s " % port) in l and " exchange cmd=" in l]
        f.check(name, rc == 0 and len(traced) > 0, "status traced on the mapped port: %s %s %s" % (rc, out, err))
    tools.cli("port", "unmap", port)


def check_windows_sim(f, tools, port):
    """tavro-sim.exe on a TCP port alone, no COM port: the example sale
    through a mapped port, as a POS developer on Windows would set it up."""
    from nullmodem import WindowsSimulator
    name = "tavro-sim.exe on tcp"
    with WindowsSimulator(tools.args.wine_run, tools.args.sim_exe, None, ["--tcp", "0"]) as sim:
        m = re.search(r"tavro-sim: listening on 127\.0\.0\.1:(\d+) ", sim.console())
        f.check(name, m is not None, "no listening line:\n" + sim.console())
        if not m:
            return
        tools.cli("port", "map", port, "127.0.0.1:" + m.group(1))
        _, out, err = tools.cscript(os.path.join(tools.args.examples, "sale.vbs"), port)
        steps = steps_of(out)
        f.check(name, [s[:2] for s in steps] == [
            ("Open", 0), ("BeginReceipt", 0), ("PrintRecItem", 0), ("PrintRecItem", 0), ("Payment", 0),
            ("SalesRecOpened", 0), ("CashOut", 20), ("CashSum", 18170), ("Close", 0)],
            "script printed\n%s%s" % (out, err))
        items = [fr for fr in sim.frames() if fr.cmd == 0x12]
        f.check(name, len(items) == 2, "item requests %s" % items)
        for text in ("Хлеб", "Молоко", "ИТОГО", "СДАЧА"):
            f.check(name, text in sim.tape(), "tape lacks %r:\n%s" % (text, sim.tape()))
    tools.cli("port", "unmap", port)


@contextlib.contextmanager
def unmapped_after(tools, ports):
    """Removes the mappings of the ports the cases use, however they end."""
    try:
        yield
    finally:
        for port in ports:
            tools.cli("port", "unmap", port)
            tools.cli("port", "unmap", port, "--all-users")


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "sim", "prefix", "server", "cli", "examples", "cscript"):
        parser.add_argument("--" + option, required=True)
    add_registration_options(parser)
    parser.add_argument("--first-port", type=int, required=True)
    parser.add_argument("--sim-exe", help="tavro-sim.exe, when the build has it")
    args = parser.parse_args()
    tools = Tools(args)
    f = Failures()
    ports = [args.first_port + i for i in range(5)]
    with server_registration(f, args), unmapped_after(tools, ports):
        check_sale(f, tools, ports[0])
        check_refused(f, tools, ports[1])
        check_stopped_mid_receipt(f, tools, ports[2])
        check_recovery_restarted(f, tools, ports[2])
        check_cli(f, tools, ports[3])
        check_reset_after_payment(f, tools, ports[2])
        if args.sim_exe:
            check_windows_sim(f, tools, ports[4])
    if f.count:
        print("%d check(s) failed" % f.count)
        return 1
    print("all network port cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
