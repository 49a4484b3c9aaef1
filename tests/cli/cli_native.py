#!/usr/bin/env python3
"""What only the native tavro-cli has, end to end against the Linux
simulator: a device path or an address as --port, port map/unmap/list on
ports.conf (the user's file, and the machine's with --all-users), the log
switch on log.conf, --trace, and find over the mapped ports. The tool runs
with a home and a configuration of the test's own (clitools.NativeTool);
the machine's /etc is changed only inside a mount namespace of the test's.

usage: cli_native.py SIM TAVRO_CLI [TAVRO_HUB]
"""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from clitools import NativeTool, tcp_address  # noqa: E402
from simharness import Failures  # noqa: E402

NO_PORT = "Не удалось открыть порт\\."


def lines_of(text):
    return text.splitlines()


def has_line(text, pattern):
    return any(re.search(pattern, line) for line in lines_of(text))


def named_ports(f, tool):
    """--port as a device path or an address: no mapping needed."""
    tool.write_ports_conf("")
    with tool.simulator(extra_args=["--tcp", "0"]) as sim:
        for name, port in (("device path", sim.pts), ("address", tcp_address(sim))):
            sim.clear_frames()
            code, out, err = tool.cli(["--port", port, "feed", "drawer"])
            f.check(name, code == 0 and err == "", "exit code %s; stderr %r" % (code, err))
            f.check(name, [fr.cmd for fr in sim.frames()] == [0x00, 0x0E, 0x1D],
                    "frames %s" % sim.frames())
            f.check(name, has_line(out, r"^paper fed$") and has_line(out, r"^drawer opened$"), out)
        code, out, err = tool.cli(["--port", sim.pts, "read-memory", "0x10", "0x0037", "2"])
        f.check("read-memory on a device path", code == 0 and has_line(out, r"^0037:( [0-9A-F]{2}){2}"),
                "exit code %s; %s %s" % (code, out, err))
    missing = os.path.join(tool.dir, "no-such-tty")
    code, out, err = tool.cli(["--port", missing, "feed"])
    f.check("missing device", code == 1 and len(lines_of(err)) == 1 and
            has_line(err, r"^tavro-cli: cannot open %s: error 4 %s \(%s does not exist \(no such device\)\)$" %
                     (re.escape(missing), NO_PORT, re.escape(missing))), "exit code %s; %r" % (code, err))
    for word, why in (("relative/tty", r"is not a number"), ("host only:", r"is not a device path or HOST:PORT"),
                      ("127.0.0.1:0", r"is not a device path or HOST:PORT")):
        code, out, err = tool.cli(["--port", word, "feed"])
        f.check("--port %r" % word, code == 2 and has_line(err, why) and has_line(err, r"^usage: tavro-cli"),
                "exit code %s; %r" % (code, err))


def port_map(f, tool):
    """port map/unmap/list edit the user's ports.conf as the driver reads it."""
    tool.write_ports_conf("# the till's register\n")
    with tool.simulator(extra_args=["--tcp", "0"]) as sim:
        os.remove(tool.ports_conf)
        tool.write_ports_conf("# the till's register\ncom9 = not an address  # typed by hand\n")
        address = tcp_address(sim)
        code, out, err = tool.cli(["port", "map", "7", address])
        f.check("map", code == 0 and out == "COM7 -> %s (this user)\n" % address, "%s %r %r" % (code, out, err))
        code, out, err = tool.cli(["port", "map", "8", sim.pts])
        f.check("map a device", code == 0 and out == "COM8 -> %s (this user)\n" % sim.pts, "%s %r" % (code, out))
        # A second map of a port replaces the first, the rest of the file stays.
        code, out, err = tool.cli(["port", "map", "8", "127.0.0.1:1"])
        with open(tool.ports_conf, encoding="utf-8") as conf:
            text = conf.read()
        f.check("file kept", text.startswith("# the till's register\ncom9 = not an address  # typed by hand\n")
                and text.count("COM8") == 1 and "COM8 = 127.0.0.1:1\n" in text, repr(text))
        code, out, err = tool.cli(["port", "list"])
        f.check("list", code == 0 and lines_of(out) == [
            "com9 = 'not an address': %s line 2 maps COM9 to nothing valid: 'not an address' is neither a "
            "device path nor HOST:PORT: no ':PORT' in \"not an address\"; the port counts as missing (this user)"
            % tool.ports_conf,
            "COM7 -> %s (this user)" % address, "COM8 -> 127.0.0.1:1 (this user)"], "%s %r" % (code, out))
        code, out, err = tool.cli(["--port", "7", "status"])
        f.check("mapped port", code == 0 and has_line(out, r"^serial number: +ТС00000001$"), "%s %r" % (code, err))
        code, out, err = tool.cli(["--port", "9", "feed"])
        f.check("malformed mapping", code == 1 and has_line(err, r"^tavro-cli: cannot open COM9: error 4 %s "
                                                                 r"\(.*line 2 maps COM9 to nothing valid" % NO_PORT),
                "%s %r" % (code, err))
        code, out, err = tool.cli(["port", "list", "--check"])
        f.check("check", code == 1 and has_line(out, r"^COM7: answers, register ТС00000001$") and
                has_line(out, r"^COM8: does not open: COM8 is mapped to 127\.0\.0\.1:1: ") and
                has_line(out, r"^COM9: does not open: .*the port counts as missing"), "%s %r %r" % (code, out, err))
        code, out, err = tool.cli(["port", "unmap", "8"])
        f.check("unmap", code == 0 and out == "COM8 unmapped (this user)\n", "%s %r" % (code, out))
        code, out, err = tool.cli(["port", "unmap", "8"])
        f.check("unmap again", code == 0 and out == "COM8 was not mapped (this user)\n", "%s %r" % (code, out))
    for args, pattern in ((["port", "map", "7", "a b"], r"port map: 'a b' is not a device path or HOST:PORT"),
                          (["port", "map", "256", "/dev/ttyS0"], r"the port number '256' is not 1\.\.255"),
                          (["port", "map", "7", "/dev/tty#1"], r"port map: '/dev/tty#1' holds '#', which ports\.conf cannot keep"),
                          (["port", "map", "7"], r"port map wants N DEVICE or N HOST:PORT"),
                          (["port", "list", "--all"], r"unknown option '--all'")):
        before = open(tool.ports_conf, encoding="utf-8").read()
        code, out, err = tool.cli(args)
        f.check(" ".join(args), code == 2 and has_line(err, pattern), "%s %r" % (code, err))
        f.check(" ".join(args), open(tool.ports_conf, encoding="utf-8").read() == before, "the file changed")


def all_users(f, tool):
    """--all-users edits /etc/tavro/ports.conf: refused with a clear line for
    a user who may not write it, done for root (inside a mount namespace
    whose /etc is an overlay, so the machine's stays as it was)."""
    tool.write_ports_conf("COM5 = /dev/ttyUSB1\n")
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    if os.geteuid() == 0 and shutil.which("setpriv") and not _others_may_write("/etc/tavro"):
        os.chmod(tool.dir, 0o755)
        code, out, err = tool.cli(["port", "map", "5", "10.0.0.5:4001", "--all-users"], prefix=nobody)
        f.check("all users, not root", code == 1 and len(lines_of(err)) == 1 and has_line(
            err, r"^tavro-cli: port map: cannot write /etc/tavro/ports\.conf: .*\(the file of all users is root's: "
                 r"run this as root, or leave out --all-users\)$"), "%s %r" % (code, err))
    else:
        print("SKIP all users, not root: needs root, setpriv and an /etc/tavro that only root may write")
    if os.geteuid() != 0 or not shutil.which("unshare"):
        print("SKIP all users as root: needs root and unshare")
        return
    scratch = tempfile.mkdtemp(dir=tool.dir)
    upper, work = os.path.join(scratch, "upper"), os.path.join(scratch, "work")
    os.makedirs(upper)
    os.makedirs(work)
    cli = tool.cli_path
    # A ports.conf the machine may have is set aside inside the overlay only.
    machine_before = _file_state("/etc/tavro/ports.conf")
    script = ("mount -t overlay overlay -o lowerdir=/etc,upperdir=%s,workdir=%s /etc || exit 99\n"
              "rm -f /etc/tavro/ports.conf\n"
              "%s port map 5 10.0.0.5:4001 --all-users && %s port map 6 /dev/ttyS3 --all-users && "
              "%s port unmap 6 --all-users && %s port list\n" % (upper, work, cli, cli, cli, cli))
    done = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-c", script], env=tool.env,
                          capture_output=True, timeout=60)
    out = done.stdout.decode("utf-8", "replace")
    if done.returncode == 99 or (done.returncode != 0 and "mount" in done.stderr.decode()):
        print("SKIP all users as root: no overlay mount here: %s" % done.stderr.decode().strip())
        return
    f.check("all users", done.returncode == 0 and lines_of(out) == [
        "COM5 -> 10.0.0.5:4001 (all users)", "COM6 -> /dev/ttyS3 (all users)", "COM6 unmapped (all users)",
        "COM5 -> /dev/ttyUSB1 (this user)",
        "COM5 -> 10.0.0.5:4001 (all users), overridden by this user's mapping"],
        "%s %r %r" % (done.returncode, out, done.stderr))
    written = os.path.join(upper, "tavro", "ports.conf")
    f.check("all users file", os.path.exists(written) and open(written).read() == "COM5 = 10.0.0.5:4001\n"
            and oct(os.stat(written).st_mode & 0o777) == oct(0o644), "the machine's file as written")
    f.check("machine untouched", _file_state("/etc/tavro/ports.conf") == machine_before,
            "/etc/tavro/ports.conf changed")


def _others_may_write(folder):
    try:
        return bool(os.stat(folder).st_mode & 0o002)
    except FileNotFoundError:
        return False


def _file_state(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def log_switch(f, tool):
    """log on/off/status on the user's log.conf, and what a run then writes."""
    folder = os.path.join(tool.dir, "logs")
    with tool.simulator() as sim:
        code, out, err = tool.cli(["log", "status"])
        f.check("log status", code == 0 and out == "log: off\n", "%s %r" % (code, out))
        code, out, err = tool.cli(["log", "on", folder])
        f.check("log on", code == 0 and out == "log: on (the current user's setting, %s), files in %s, a new part "
                "after 10240 KB\n" % (tool.log_conf, folder), "%s %r %r" % (code, out, err))
        code, out, err = tool.cli(["--port", str(sim.port), "feed"])
        logged = "".join(open(p, encoding="utf-8").read() for p in glob.glob(os.path.join(folder, "VUDAdaza-*.log")))
        f.check("logged", code == 0 and " exchange cmd=0E name=Feed " in logged, "%s %r" % (code, logged))
        code, out, err = tool.cli(["log", "off"])
        f.check("log off", code == 0 and out == "log: off\n", "%s %r" % (code, out))
        conf = open(tool.log_conf, encoding="utf-8").read()
        f.check("log.conf", conf == "Folder = %s\nEnabled = 0\n" % folder, repr(conf))
        size = sum(os.path.getsize(p) for p in glob.glob(os.path.join(folder, "*.log")))
        code, out, err = tool.cli(["--port", str(sim.port), "feed"])
        f.check("off writes nothing", code == 0 and
                sum(os.path.getsize(p) for p in glob.glob(os.path.join(folder, "*.log"))) == size, "the log grew")
        env = dict(tool.env, VUDADAZA_LOG=folder)
        code, out, err = tool.cli(["log", "status"], env=env)
        f.check("environment", code == 0 and out.startswith("log: on (the environment variable VUDADAZA_LOG), "
                                                            "files in %s," % folder), "%s %r" % (code, out))
        code, out, err = tool.cli(["--trace", "--port", str(sim.port), "feed"])
        f.check("trace", code == 0 and out == "paper fed\n" and has_line(err, r" exchange cmd=0E name=Feed "),
                "%s %r %r" % (code, out, err))
    os.makedirs(os.path.join(tool.dir, "work"))
    code, out, err = tool.cli(["log", "on", "relative"], cwd=os.path.join(tool.dir, "work"))
    f.check("relative folder", code == 0 and "files in %s/work/relative," % tool.dir in out, "%s %r" % (code, out))
    for args, pattern in ((["log", "on", "a#b"], r"holds '#' or a control character"),
                          (["log", "on", "a", "b"], r"log on takes at most one FOLDER"),
                          (["log", "maybe"], r"unknown switch 'maybe'")):
        code, out, err = tool.cli(args)
        f.check(" ".join(args), code == 2 and has_line(err, pattern), "%s %r" % (code, err))


def find(f, tool):
    """find over the mapped ports: the simulator's port is found at its
    speed; a range of unmapped numbers has nothing to try."""
    with tool.simulator(extra_args=["--baud", "19200", "--strict-speed"]) as sim:
        code, out, err = tool.cli(["find", "--ports", "%d-%d" % (sim.port, sim.port)])
        f.check("find", code == 0 and lines_of(out) == [
            "found COM%d at 19200: serial 'ТС00000001', fiscal '3600000001', firmware 'ЖМ-01', protocol level 1"
            % sim.port], "%s %r %r" % (code, out, err))
        f.check("find progress", has_line(err, r"^trying COM%d at 9600$" % sim.port), repr(err))
    # Ctrl+C stops a scan after the try in progress: a silent pty would
    # cost 3 s at each of the three speeds.
    master, slave = os.openpty()
    try:
        tool.write_ports_conf("COM3 = %s\n" % os.ttyname(slave))
        proc = subprocess.Popen([tool.cli_path, "find", "--ports", "3-3"], env=tool.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = proc.stderr.readline().decode("utf-8", "replace")
        started = time.monotonic()
        proc.send_signal(signal.SIGINT)
        try:
            out, err = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
        elapsed = time.monotonic() - started
        f.check("find stopped", first == "trying COM3 at 9600\n" and proc.returncode == 1 and
                err.decode() == "tavro-cli: find stopped; 0 register(s) found\n" and elapsed < 4.5,
                "%r then exit %s after %.1f s: %r" % (first, proc.returncode, elapsed, err))
    finally:
        os.close(master)
        os.close(slave)
    code, out, err = tool.cli(["find", "--ports", "200-210"])
    f.check("find nothing", code == 1 and has_line(
        err, r"^tavro-cli: find: no register answered on the mapped ports of COM200\.\.COM210$"), "%s %r" % (code, err))


def held_by_hub(f, tool, hub_path):
    """A line the native register hub holds: the tool's open is refused,
    and its one error line goes on to say that the hub holds it, whether
    the line is named by its number or by its path; gone with the hub."""
    if not hub_path:
        print("SKIP held by the hub: no tavro-hub in this build")
        return
    with tool.simulator() as sim:
        folder = tempfile.mkdtemp(dir=tool.dir)
        config = os.path.join(folder, "hub.json")
        token = "t" * 32
        with open(config, "w", encoding="utf-8") as out:
            json.dump({"listen": "127.0.0.1:0", "token": token, "journal": os.path.join(folder, "journal"),
                       "request_log": os.path.join(folder, "requests.log"),
                       "registers": {"front": {"port": sim.port, "baud": 9600}}}, out)
        with open(os.path.join(folder, "hub.out"), "wb") as log:
            hub = subprocess.Popen([hub_path, "--config", config], env=tool.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        try:
            deadline = time.monotonic() + 30
            said = ""
            while not re.search(r"listening on 127\.0\.0\.1:(\d+)", said):
                if hub.poll() is not None or time.monotonic() > deadline:
                    f.check("hub start", False, said)
                    return
                time.sleep(0.05)
                said = open(os.path.join(folder, "hub.out"), encoding="utf-8", errors="replace").read()
            # A status through the hub: it holds the line from then on.
            request = urllib.request.Request("http://127.0.0.1:%s/registers/front/status"
                                             % re.search(r"listening on 127\.0\.0\.1:(\d+)", said).group(1))
            request.add_header("Authorization", "Bearer " + token)
            with urllib.request.urlopen(request, timeout=60) as answer:
                f.check("hub status", answer.status == 200, "status %s" % answer.status)
            for name, port in (("by number", str(sim.port)), ("by path", sim.pts)):
                code, out, err = tool.cli(["--port", port, "status"])
                shown = "COM%d" % sim.port if name == "by number" else sim.pts
                f.check(name, code == 1 and len(lines_of(err)) == 2 and
                        has_line(err, r"^tavro-cli: cannot open %s: error 4 %s \(.*in use" % (re.escape(shown), NO_PORT))
                        and has_line(err, r"^tavro-cli: %s is held by the register hub; use its console page"
                                     % re.escape(shown)), "exit code %s; %r" % (code, err))
        finally:
            hub.terminate()
            hub.wait(30)
        code, out, err = tool.cli(["--port", str(sim.port), "feed"])
        f.check("hub gone", code == 0 and err == "", "exit code %s; %r" % (code, err))


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    f = Failures()
    tool = NativeTool(sys.argv[1], sys.argv[2])
    for group in (named_ports, port_map, all_users, log_switch, find):
        group(_Named(f, group.__name__), tool)
    held_by_hub(_Named(f, "held_by_hub"), tool, sys.argv[3] if len(sys.argv) == 4 else None)
    return f.exit_code("native tavro-cli")


class _Named:
    """Failures whose case names carry their group."""

    def __init__(self, failures, group):
        self.failures, self.group = failures, group

    def check(self, case, condition, what):
        return self.failures.check("%s: %s" % (self.group, case), condition, what)


if __name__ == "__main__":
    sys.exit(main())
