"""How the tavro-cli cases run the tool: the Windows program under Wine on a
COM port of the prefix, or the native program with a home and a
configuration of its own, whose ports.conf maps each simulator's port number
to the simulator's pty or TCP address. Either way a case says
"--port N" with the simulator's number, so one table serves both.
"""
import contextlib
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from simharness import run_windows, scratch_folder, Simulator  # noqa: E402

LISTENING = re.compile(r"^tavro-sim: listening on (\S+):(\d+) ")


class WineTool:
    """tavro-cli.exe under Wine; the simulator's pty is the prefix's COMn."""

    native = False

    def __init__(self, wine_run, prefix, sim, cli):
        self.wine_run, self.prefix, self.sim, self.cli_path = wine_run, prefix, sim, cli

    def cli(self, args, timeout=60):
        return run_windows(self.wine_run, self.cli_path, args, timeout=timeout)

    @contextlib.contextmanager
    def simulator(self, firmware=None, extra_args=()):
        with Simulator(self.sim, self.prefix, firmware=firmware, extra_args=extra_args) as sim:
            yield sim


def tcp_address(sim):
    """Where a simulator started with --tcp listens, as it said so."""
    for line in sim.log().splitlines():
        m = LISTENING.match(line)
        if m:
            return "%s:%s" % (m.group(1), m.group(2))
    raise RuntimeError("tavro-sim did not say where it listens:\n" + sim.log())


class NativeTool:
    """The native tavro-cli. line is "pty" or "tcp": how it reaches each
    simulator. HOME and XDG_CONFIG_HOME point into a folder of the test's
    own, so neither the user's files nor the machine's are read or changed
    (the machine's /etc/tavro holds no ports.conf here)."""

    native = True

    def __init__(self, sim, cli, line="pty"):
        self.sim, self.cli_path, self.line = os.path.abspath(sim), os.path.abspath(cli), line
        self.dir = scratch_folder("tavro-cli-")
        self.prefix = os.path.join(self.dir, "prefix")  # the harness's folder of pty links
        self.home = os.path.join(self.dir, "home")
        self.config = os.path.join(self.dir, "config")
        os.makedirs(self.home)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_STATE_HOME=os.path.join(self.dir, "state"), LC_ALL="C.UTF-8")
        self.env.pop("VUDADAZA_LOG", None)

    @property
    def ports_conf(self):
        return os.path.join(self.config, "tavro", "ports.conf")

    @property
    def log_conf(self):
        return os.path.join(self.config, "tavro", "log.conf")

    def write_ports_conf(self, text):
        os.makedirs(os.path.dirname(self.ports_conf), exist_ok=True)
        with open(self.ports_conf, "w", encoding="utf-8") as f:
            f.write(text)

    def cli(self, args, timeout=60, env=None, prefix=(), cwd=None):
        """(returncode, stdout, stderr); returncode None after a time-out."""
        try:
            done = subprocess.run(list(prefix) + [self.cli_path] + list(args), env=env or self.env, cwd=cwd,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            return None, (e.stdout or b"").decode("utf-8", "replace"), (e.stderr or b"").decode("utf-8", "replace")
        return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")

    def address(self, sim):
        return tcp_address(sim) if self.line == "tcp" else sim.pts

    @contextlib.contextmanager
    def simulator(self, firmware=None, extra_args=()):
        extra = (["--tcp", "0"] if self.line == "tcp" else []) + list(extra_args)
        with Simulator(self.sim, self.prefix, firmware=firmware, extra_args=extra) as sim:
            self.write_ports_conf("# the simulator of this case\nCOM%d = %s\n" % (sim.port, self.address(sim)))
            yield sim
