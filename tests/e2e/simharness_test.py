"""Tests of the simulator and its harness without Wine: the harness starts
tavro-sim, and a small client talks the register protocol on the pty.

    TAVRO_SIM=/path/to/tavro-sim python3 simharness_test.py
"""

import os
import random
import signal
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simharness  # noqa: E402
from simharness import ACK, DLE, NAK, STX, SYN, LineClient, Simulator  # noqa: E402

SIM = os.environ.get("TAVRO_SIM", "")


def item(qty, price, group, name, article=0):
    n = name.encode("cp866")
    return (qty.to_bytes(3, "little") + b"\x00" + price.to_bytes(4, "little")
            + bytes([0x80 + group, len(n)]) + n + article.to_bytes(4, "little"))


def payment(kind, total, pay_all=False):
    return bytes([kind]) + (total | (0x80000000 if pay_all else 0)).to_bytes(4, "little") + b"\x00"


@unittest.skipUnless(SIM and os.path.exists(SIM), "TAVRO_SIM does not name the simulator")
class HarnessTest(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.TemporaryDirectory(prefix="tavro-prefix-")
        self.addCleanup(self.prefix.cleanup)

    def start(self, **kw):
        sim = Simulator(SIM, self.prefix.name, **kw)
        self.addCleanup(sim.close)
        client = LineClient(os.path.join(self.prefix.name, "dosdevices", "com%d" % sim.port))
        self.addCleanup(client.close)
        return sim, client

    def test_sale_reaches_frames_tape_and_state(self):
        sim, client = self.start()
        self.assertTrue(2 <= sim.port <= 9)
        self.assertTrue(client.request(0x00).ok)
        a = client.request(0x12, item(2, 350, 0, "Хлеб", 12))
        self.assertEqual((a.lead, a.error), (ACK, 0))
        self.assertEqual(sim.state()["receipt"], "sales")
        a = client.request(0x14, payment(3, 1000))
        self.assertEqual(a.error, 0)
        state = sim.state()
        self.assertEqual(state["receipt"], "none")
        self.assertEqual(state["sales"].split(",")[0], "700")
        self.assertEqual(state["cash"], "700")
        cmds = [f.cmd for f in sim.frames()]
        self.assertEqual(cmds, [0x00, 0x12, 0x14])
        self.assertTrue(all(f.valid for f in sim.frames()))
        self.assertEqual(sim.frames()[1].data, item(2, 350, 0, "Хлеб", 12))
        tape = sim.tape()
        for text in ("Хлеб", "ИТОГО", "7.00", "СДАЧА", "3.00"):
            self.assertIn(text, tape)
        sim.clear_frames()
        self.assertEqual(sim.frames(), [])

    def test_power_cut_and_restart_from_the_state_file(self):
        sim, client = self.start(state=True)
        self.assertTrue(client.request(0x12, item(1, 500, 0, "Хлеб")).ok)
        # The run may have started the register on a clock of its own
        # (TAVRO_SIM_CLOCK): what counts is its lead over the host's.
        lead = time.mktime(sim.clock().timetuple()) - time.time()
        sim.control("set clock=+2")
        sim.control("powercut cmd=0x12")
        # Carried out, then dark: no answer at all.
        a = client.request(0x12, item(1, 300, 1, "Молоко"))
        self.assertEqual(a.raw, b"")
        self.assertEqual(sim.wait_exit(10), 3)
        self.assertIn("power cut", sim.log())
        client.close()
        sim.restart()
        client = LineClient(os.path.join(self.prefix.name, "dosdevices", "com%d" % sim.port))
        self.addCleanup(client.close)
        state = sim.state()
        self.assertEqual((state["receipt"], state["total"]), ("sales", "800"))
        # The register clock kept its lead, two hours more, over the host's.
        ahead = time.mktime(time.strptime(state["clock"], "%Y-%m-%dT%H:%M:%S")) - time.time()
        self.assertLess(abs(ahead - lead - 7200), 60, state["clock"])
        self.assertEqual(client.request(0x14, payment(3, 0, True)).error, 0)
        state = sim.state()
        self.assertEqual((state["receipt"], state["sales"], state["sales_number"]),
                         ("none", "500,300,0,0,0,0", "1"))
        self.assertEqual(sim.tape().count("ЧЕК ПРОДАЖИ"), 1, "the tape goes on where it was")

    def test_a_damaged_state_file_is_refused_whole(self):
        path = os.path.join(self.prefix.name, "state.txt")
        with open(path, "w") as f:
            f.write("tavro-sim state 1\ncash 100\n")
        with self.assertRaises(RuntimeError) as caught:
            Simulator(SIM, self.prefix.name, extra_args=("--state", path))
        self.assertIn("is damaged", str(caught.exception))
        self.assertIn("Move it away", str(caught.exception))
        with open(path) as f:
            self.assertEqual(f.read(), "tavro-sim state 1\ncash 100\n", "left as it was")

    def test_faults_between_two_requests(self):
        sim, client = self.start()
        sim.fault("nak")
        self.assertEqual(client.request(0x0E).lead, NAK)
        self.assertEqual(client.request(0x0E).lead, ACK, "a fault without count hits one request")
        sim.fault("error=21 cmd=0x09")
        self.assertEqual(client.request(0x0E).error, 0, "other commands pass")
        self.assertEqual(client.request(0x09, b"\x00\x00").error, 21)
        self.assertEqual(client.request(0x09, b"\x00\x00").error, 0)
        sim.fault("synlead=4 syn=0")
        a = client.request(0x0E)
        self.assertEqual((a.lead, a.ok, a.raw[:7]), (ACK, True, bytes([SYN] * 4 + [ACK, DLE, STX])),
                         "SYN before the ACK keep the line alive; the ACK leads")
        sim.fault("slow=1200 syn=1")
        a = client.request(0x0E)
        self.assertEqual((a.lead, a.ok), (ACK, True), "dense keep-alive after the ACK does not fill the read")
        sim.fault("busy count=always")
        self.assertEqual(client.request(0x00).lead, SYN)
        sim.fault("clear")
        self.assertEqual(client.request(0x00).lead, ACK)
        client.byte_timeout = 0.5
        sim.fault("silence")
        a = client.request(0x00)
        self.assertIsNone(a.lead)
        self.assertFalse(a.ok)
        with self.assertRaises(ValueError):
            sim.fault("nonsense")

    def test_damaged_request_is_refused_and_recorded(self):
        sim, client = self.start()
        frame = bytearray(simharness.stuffed_frame(bytes([0x20, 0x0E])))
        frame[-3] ^= 0xFF
        client.send_raw(bytes(frame))
        raw, complete = client.read_frame()
        self.assertTrue(complete)
        self.assertEqual(raw[0], NAK)
        client.send_raw(b"\x41\x42\x43")
        self.assertTrue(client.request(0x0E).ok, "the register goes on after garbage")
        time.sleep(0.1)
        records = sim.frames(include_garbage=True)
        self.assertEqual(records[0].reason, "checksum")
        self.assertTrue(any(r.garbage for r in records))
        self.assertEqual([f.cmd for f in sim.frames() if f.valid], [0x0E])

    def test_random_bytes_never_stop_it(self):
        sim, client = self.start()
        rnd = random.Random(5)
        noise = bytes(rnd.choice((0x10, 0x02, 0x03, 0x41, rnd.randrange(256))) for _ in range(20000))
        client.byte_timeout = 0.3
        client.send_raw(noise)
        while client.read_frame()[0]:
            pass  # NAKs for whatever looked like a damaged request
        time.sleep(0.7)  # the register drops a half frame once the line is quiet
        a = client.request(0x00)
        self.assertTrue(a.ok)
        self.assertEqual(a.lead, ACK)
        self.assertIsNone(sim.proc.poll())

    def test_baud_rate_switches_the_line(self):
        sim, client = self.start()
        self.assertEqual(client.request(0x26, b"\x01").error, 0)
        time.sleep(0.1)
        speed = termios.tcgetattr(client.fd)[5]
        self.assertEqual(speed, termios.B19200)
        self.assertIn("baud=19200", sim.control("state"))

    def test_frame_record_shows_the_speed_the_client_set(self):
        sim, client = self.start(pace=38400)
        attrs = termios.tcgetattr(client.fd)
        attrs[4] = attrs[5] = termios.B38400
        termios.tcsetattr(client.fd, termios.TCSANOW, attrs)
        self.assertTrue(client.request(0x00).ok, "a paced answer arrives whole")
        self.assertEqual(sim.frames()[0].fields["baud"], "38400")

    def test_long_report_is_kept_alive_past_the_byte_timeout(self):
        sim, client = self.start(extra_args=("--report-ms", "3600", "--syn-interval", "1000"))
        a = client.request(0x09, b"\x00\x00")
        self.assertTrue(a.ok)
        self.assertEqual(a.lead, ACK)
        self.assertGreaterEqual(a.raw[1:].count(SYN), 3)
        self.assertIn("X-ОТЧЕТ", sim.tape())

    def test_firmware_choice_shows_in_the_status_answer(self):
        sim, client = self.start(firmware="ЖК-01")
        data = client.request(0x00).data
        self.assertEqual(data[-5:].decode("cp866"), "ЖК-01")
        self.assertIn("level=2", sim.control("state"))

    def test_close_removes_process_and_link_and_reuses_stale_links(self):
        sim = Simulator(SIM, self.prefix.name)
        link = os.path.join(self.prefix.name, "dosdevices", "com%d" % sim.port)
        self.assertTrue(os.path.islink(link))
        self.assertTrue(os.readlink(link).startswith("/dev/pts/"))
        proc = sim.proc
        sim.close()
        sim.close()
        self.assertIsNotNone(proc.poll())
        self.assertFalse(os.path.lexists(link))
        # Every other port taken, one left as a dangling link: that one is chosen.
        dos = os.path.join(self.prefix.name, "dosdevices")
        for n in simharness.PORTS:
            os.symlink(self.prefix.name if n != 7 else "/nonexistent/pts", os.path.join(dos, "com%d" % n))
        with Simulator(SIM, self.prefix.name) as again:
            self.assertEqual(again.port, 7)
            with self.assertRaises(RuntimeError):
                simharness._reserve_port(dos, self.prefix.name, wait=0.3)

    def test_sigint_stops_it_and_removes_link_and_socket(self):
        sim = Simulator(SIM, self.prefix.name)
        self.addCleanup(sim.close)
        link, control = sim.link, sim.control_path
        sim.proc.send_signal(signal.SIGINT)
        self.assertEqual(sim.proc.wait(5), 0)
        self.assertFalse(os.path.lexists(link))
        self.assertFalse(os.path.exists(control))

    def test_a_simulator_that_cannot_start_raises_with_its_output(self):
        with self.assertRaises(RuntimeError) as caught:
            Simulator(SIM, self.prefix.name, extra_args=("--bogus",))
        self.assertIn("unknown option --bogus", str(caught.exception))
        leftovers = [n for n in os.listdir(os.path.join(self.prefix.name, "dosdevices"))]
        self.assertEqual(leftovers, [], "the reserved link is given back")


if __name__ == "__main__":
    unittest.main(verbosity=1)
