#!/usr/bin/env python3
"""tavro-hub.exe --service under Wine's service control manager: created
with sc, started, serving curl, stopped on request with exit code 0, and
deleted. Wine stops services once the last ordinary process of the prefix
ends, so a waiting cmd keeps one alive meanwhile.

usage: hub_service_e2e.py --wine-run W --hub EXE --name SERVICE
"""
import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hubharness import TOKEN, Failures, curl, free_port, scratch_folder, windows_path  # noqa: E402


def main():
    p = argparse.ArgumentParser()
    for name in ("--wine-run", "--hub", "--name"):
        p.add_argument(name, required=True)
    args = p.parse_args()
    f = Failures()
    work = scratch_folder("tavro-hub-service-")
    port = free_port()
    config = os.path.join(work, "hub.json")
    with open(config, "w") as out:
        json.dump({"listen": "127.0.0.1:%d" % port, "token": TOKEN,
                   "journal": windows_path(os.path.join(work, "journal")),
                   "request_log": windows_path(os.path.join(work, "requests.log")),
                   "registers": {"front": {"port": 250}}}, out)

    def sc(*argv):
        r = subprocess.run([args.wine_run, "sc"] + list(argv), stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return r.returncode, r.stdout.decode("utf-8", "replace")

    keeper = subprocess.Popen([args.wine_run, "cmd", "/c", "ping -n 90 127.0.0.1 >nul"],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    try:
        sc("delete", args.name)  # a service left by a broken run
        rc, out = sc("create", args.name, "binPath=",
                     "%s --service --config %s" % (windows_path(args.hub), windows_path(config)))
        f.check("create", rc == 0, "sc create: %s %s" % (rc, out))
        rc, out = sc("start", args.name)
        f.check("start", rc == 0 and "RUNNING" in out, "sc start: %s %s" % (rc, out))
        status, answer = 0, None
        deadline = time.monotonic() + 30
        while status == 0 and time.monotonic() < deadline:
            status, answer = curl(port, "GET", "/receipts/none")
            time.sleep(0.3)
        f.check("serves", status == 404 and answer and answer.get("code") == "unknown_key",
                "the service answered %s %r" % (status, answer))
        rc, out = sc("stop", args.name)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            rc, out = sc("query", args.name)
            if "STOPPED" in out:
                break
            time.sleep(0.3)
        f.check("stop", "STOPPED" in out and "WIN32_EXIT_CODE    : 0 " in out, "after sc stop: %s" % out)
        status, _ = curl(port, "GET", "/receipts/none")
        f.check("stop", status == 0, "still answering after the stop: %s" % status)
    finally:
        rc, out = sc("delete", args.name)
        f.check("delete", rc == 0, "sc delete: %s %s" % (rc, out))
        keeper.kill()
        keeper.wait()
    return f.exit_code("hub service")


if __name__ == "__main__":
    sys.exit(main())
