#!/usr/bin/env python3
"""Both bitnesses of VUDAdaza.dll registered in one prefix: the ProgID keys
are shared by the 32- and 64-bit registry views, the CLSID keys are not.
Unregistering one bitness must leave the other's clients able to create
every class by its ProgID; unregistering the other too removes the ProgIDs.
Each tool runs in its own bitness (regsvr32 follows the DLL's).

usage: bitness_e2e.py --wine-run W --server DLL --cscript EXE --reg EXE
                      --other-server DLL --other-cscript EXE --other-reg EXE
"""
import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from simharness import Failures, run_windows, windows_path  # noqa: E402

PROGIDS = ("VUDAdaza.FiscalPrinter", "VUDAdaza.Taxes", "VUDAdaza.DayRegisters")
STEP = re.compile(r"^(\S+): (-?\d+)$")

# Creates every class by name; the error number per ProgID, 0 when created.
CREATE_VBS = "On Error Resume Next\r\nDim o\r\n" + "".join(
    'Err.Clear\r\nSet o = CreateObject("%s")\r\nWScript.Echo "%s: " & Err.Number\r\nSet o = Nothing\r\n'
    % (progid, progid) for progid in PROGIDS)


class Side:
    """One bitness: its server and its own client tools."""

    def __init__(self, wine_run, server, cscript, reg, script):
        self.wine_run, self.server, self.cscript_exe, self.reg_exe = wine_run, server, cscript, reg
        self.script = script

    def regsvr32(self, *options):
        return run_windows(self.wine_run, "regsvr32", list(options) + ["/s", windows_path(self.server)], 120)

    def created(self):
        """{ProgID: error number of CreateObject} as this bitness's cscript saw it."""
        _, out, _ = run_windows(self.wine_run, self.cscript_exe, ["//nologo", windows_path(self.script)], 120)
        found = {}
        for line in out.splitlines():
            m = STEP.match(line.strip())
            if m:
                found[m.group(1)] = int(m.group(2))
        return found

    def has_key(self, key):
        rc, _, _ = run_windows(self.wine_run, self.reg_exe, ["query", "HKCR\\" + key], 60)
        return rc == 0


def main():
    parser = argparse.ArgumentParser()
    for option in ("wine-run", "server", "cscript", "reg", "other-server", "other-cscript", "other-reg"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    f = Failures()
    workdir = tempfile.mkdtemp(prefix="tavro-bitness-e2e-")
    script = os.path.join(workdir, "create.vbs")
    with open(script, "wb") as out:
        out.write(CREATE_VBS.encode("cp1251"))
    own = Side(args.wine_run, args.server, args.cscript, args.reg, script)
    other = Side(args.wine_run, args.other_server, args.other_cscript, args.other_reg, script)
    everything = dict.fromkeys(PROGIDS, 0)
    try:
        for side in (own, other):
            rc, out, err = side.regsvr32()
            f.check("registration", rc == 0, "regsvr32 %s: exit code %s %s %s" % (side.server, rc, out, err))
        for name, side in (("own", own), ("other", other)):
            got = side.created()
            f.check("both registered", got == everything, "%s bitness created %r" % (name, got))

        rc, out, err = own.regsvr32("/u")
        f.check("one unregistered", rc == 0, "regsvr32 /u exit code %s %s %s" % (rc, out, err))
        got = other.created()
        f.check("one unregistered", got == everything,
                "the still registered bitness cannot create its classes: %r" % got)
        for progid in PROGIDS:
            f.check("one unregistered", own.has_key(progid), "ProgID %s removed" % progid)
        got = own.created()
        f.check("one unregistered", set(got) == set(PROGIDS) and all(got.values()),
                "the unregistered bitness still creates: %r" % got)
    finally:
        rc, out, err = other.regsvr32("/u")
        f.check("both unregistered", rc == 0, "regsvr32 /u exit code %s %s %s" % (rc, out, err))
        own.regsvr32("/u")
    for progid in PROGIDS:
        for name, side in (("own", own), ("other", other)):
            f.check("both unregistered", not side.has_key(progid), "%s view still has %s" % (name, progid))
    os.unlink(script)
    os.rmdir(workdir)
    return f.exit_code("bitness end-to-end")


if __name__ == "__main__":
    sys.exit(main())
