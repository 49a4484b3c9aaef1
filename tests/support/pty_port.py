"""Runs a Windows test program against a pty linked into the Wine prefix.

Wine cannot make a pty pair itself, so the caller's `serve(master, stop)`
plays the far end on the master side while the slave is linked as the
first free `<prefix>/dosdevices/comN` of `numbers`. The test program gets N
in the environment variable `env_name`. The link is removed afterwards,
whatever happens.
"""
import os
import subprocess
import sys
import threading
import tty


def run_gtest_on_pty(prefix, wine_run, exe, gtest_filter, env_name, numbers, serve, timeout=240):
    dosdevices = os.path.join(prefix, "dosdevices")
    os.makedirs(dosdevices, exist_ok=True)
    master, slave = os.openpty()
    tty.setraw(slave)
    link = None
    for n in numbers:
        candidate = os.path.join(dosdevices, "com%d" % n)
        if os.path.lexists(candidate):
            continue
        try:
            os.symlink(os.ttyname(slave), candidate)
        except FileExistsError:
            continue
        link, number = candidate, n
        break
    if link is None:
        os.close(slave)
        os.close(master)
        print("no free COM number in %d..%d under %s" % (numbers[0], numbers[-1], dosdevices),
              file=sys.stderr)
        return 1
    stop = threading.Event()
    server = threading.Thread(target=serve, args=(master, stop), daemon=True)
    server.start()
    try:
        env = dict(os.environ, **{env_name: str(number)})
        return subprocess.call([wine_run, exe, "--gtest_filter=" + gtest_filter, "--gtest_brief=1"],
                               env=env, timeout=timeout)
    finally:
        stop.set()
        os.unlink(link)
        os.close(slave)
        os.close(master)
