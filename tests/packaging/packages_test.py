#!/usr/bin/env python3
"""The Windows packages installed, used and removed in a fresh Wine prefix,
as on a till that never saw a build:

- an older package (the same build under a lower version) is installed,
  then the current x64 package with its developer kit over it: one product
  is left, with every file of ours in place;
- the classes are created from the 32- and the 64-bit cscript without any
  regsvr32, and the installed tavro-cli of both bitnesses and a script
  reach the installed tavro-sim.exe on a null-modem pair;
- the registry holds exactly what the server's own registration writes
  (regsvr32 on the same files at the same place, compared at the end);
- silent removal leaves no file and no key of ours; the x86 package refuses
  a 64-bit Windows and leaves nothing either.

usage: packages_test.py --packages DIR --version V --make-packages PY --source DIR
                        --win32 DIR --win64 DIR --prefix DIR --locpath DIR
                        --wine-libdir DIR
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "packaging"))
from nullmodem import NullModem, WindowsSimulator  # noqa: E402
from simharness import Failures, run_windows  # noqa: E402
import registration  # noqa: E402

PRODUCT = "Tavro VUDAdaza"
OLD_VERSION = "0.9.0"
MAIN = "C:\\Program Files\\Tavro"
X86 = "C:\\Program Files (x86)\\Tavro"


class Prefix:
    """A fresh Wine prefix with its own wineserver, and a wrapper that runs
    Windows programs in it as the build's wine-run does."""

    def __init__(self, path, locpath, work):
        self.path = path
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        self.env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", TZ="Europe/Moscow", LOCPATH=locpath,
                        LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
        self.run_script = os.path.join(work, "wine-run")
        with open(self.run_script, "w") as f:
            f.write("#!/bin/sh\n")
            for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "TZ", "LOCPATH", "LC_ALL", "LANG"):
                f.write("export %s='%s'\n" % (k, self.env[k]))
            f.write('exec wine "$@"\n')
        os.chmod(self.run_script, 0o755)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.call(["wineserver", "-p"], env=self.env, **quiet)
        subprocess.call(["wineboot", "-i"], env=self.env, **quiet, timeout=300)
        # Wine's services are born here, not in the first test program.
        subprocess.call(["wine", "cmd.exe", "/c", "exit"], env=self.env, **quiet, timeout=120)

    def run(self, exe, args, timeout=180):
        return run_windows(self.run_script, exe, args, timeout)

    def unix(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        return os.path.join(self.path, "drive_" + drive.lower(), *rest.strip("\\").split("\\"))

    def close(self):
        subprocess.call(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.call(["wineserver", "-w"], env=self.env, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.path, ignore_errors=True)


class Registry:
    """Our keys as reg.exe of one bitness shows them."""

    def __init__(self, prefix, lib, wine_libdir):
        self.prefix = prefix
        self.tools = {64: os.path.join(wine_libdir, "reg.exe"), 32: "C:\\windows\\syswow64\\reg.exe"}
        self.roots = ["CLSID\\" + clsid for _, clsid, _ in lib.classes]
        self.roots += ["Interface\\" + iid for _, iid in lib.interfaces]
        self.roots += ["VUDAdaza." + name for name, _, _ in lib.classes]
        self.roots += ["Typelib\\" + lib.libid]

    def dump(self):
        """{(bitness, key): {value name: data}} of every key under our roots."""
        out = {}
        for bits, tool in self.tools.items():
            for root in self.roots:
                rc, text, _ = self.prefix.run(tool, ["query", "HKCR\\" + root, "/s"])
                if rc != 0:
                    continue
                key = None
                for line in text.splitlines():
                    if line.startswith("HKEY_"):
                        key = line.strip().split("\\", 1)[1]
                        out.setdefault((bits, key), {})
                    elif key and line.strip():
                        parts = re.split(r"\s{4}|\t", line.strip(), maxsplit=2)
                        if len(parts) == 3:
                            name = "" if parts[0].startswith("(") else parts[0]
                            out[(bits, key)][name] = parts[2]
                        elif len(parts) == 2:
                            out[(bits, key)]["" if parts[0].startswith("(") else parts[0]] = ""
        return out


def product_entries(prefix, wine_libdir):
    """(name, version) of every installed product of ours."""
    rc, text, _ = prefix.run(os.path.join(wine_libdir, "reg.exe"),
                             ["query", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "/s"])
    entries, name, version = [], None, None
    for line in text.splitlines() + ["HKEY_END"]:
        if line.startswith("HKEY_"):
            if name and name.startswith(PRODUCT):
                entries.append((name, version))
            name = version = None
        parts = re.split(r"\s{4}|\t", line.strip(), maxsplit=2)
        if len(parts) == 3 and parts[0] == "DisplayName":
            name = parts[2]
        if len(parts) == 3 and parts[0] == "DisplayVersion":
            version = parts[2]
    return entries


def files_under(prefix, *folders):
    out = []
    for folder in folders:
        for root, _, files in os.walk(prefix.unix(folder)):
            out += [os.path.join(root, f) for f in files]
    return out


def msi_file_count(msi):
    text = subprocess.run(["msiinfo", "export", msi, "File"], capture_output=True, text=True,
                          check=True).stdout
    return len(text.splitlines()) - 3  # the three header lines


def check_files(f, prefix, args, msi, zip_path):
    name = "files"
    src = args.source
    wanted = [MAIN + "\\VUDAdaza.dll", X86 + "\\VUDAdaza.dll", MAIN + "\\tavro-cli.exe",
              X86 + "\\tavro-cli.exe", MAIN + "\\tavro-sim.exe", MAIN + "\\VUDAdaza.tlb",
              MAIN + "\\README.md", MAIN + "\\README-tavro-sim.md",
              MAIN + "\\sdk\\include\\VUDAdaza_h.h"]
    for folder in ("examples", "docs"):
        for root, _, files in os.walk(os.path.join(src, folder)):
            for file in files:
                rel = os.path.relpath(os.path.join(root, file), src)
                wanted.append(MAIN + "\\" + rel.replace("/", "\\"))
    for lib in ("obrin", "velk"):
        for root, _, files in os.walk(os.path.join(src, lib, "include")):
            for file in files:
                rel = os.path.relpath(os.path.join(root, file), os.path.join(src, lib))
                wanted.append(MAIN + "\\sdk\\" + rel.replace("/", "\\"))
    for bits in ("x64", "x86"):
        for file in ("Obrin.dll", "Velk.dll", "libObrin.dll.a", "libVelk.dll.a", "libstdc++-6.dll"):
            wanted.append(MAIN + "\\sdk\\%s\\%s" % (bits, file))
    missing = [w for w in wanted if not os.path.isfile(prefix.unix(w))]
    f.check(name, not missing, "not installed: %s" % missing)
    installed = files_under(prefix, MAIN, X86)
    f.check(name, len(installed) == msi_file_count(msi),
            "%d files installed, the package holds %d" % (len(installed), msi_file_count(msi)))
    # The zip holds the same files, laid out as the package installs them.
    zipped = set()
    with zipfile.ZipFile(zip_path) as z:
        for entry in z.namelist():
            if not entry.endswith("/"):
                zipped.add(entry.split("/", 1)[1])
    main_dir, x86_dir = prefix.unix(MAIN), prefix.unix(X86)
    placed = {os.path.relpath(p, main_dir) if p.startswith(main_dir + os.sep)
              else "x86/" + os.path.relpath(p, x86_dir) for p in installed}
    f.check(name, zipped == placed, "zip and installation differ: only zipped %s, only installed %s"
            % (sorted(zipped - placed), sorted(placed - zipped)))
    same = open(prefix.unix(MAIN + "\\VUDAdaza.dll"), "rb").read() == open(
        os.path.join(args.win64, "bin", "VUDAdaza.dll"), "rb").read()
    f.check(name, same, "the 64-bit server installed is not the one built")


CLIENT_VBS = """\
Dim p
Set p = CreateObject("VUDAdaza.FiscalPrinter")
WScript.Echo "Create: " & TypeName(p)
p.Open {port}
WScript.Echo "Open: " & p.ErrorCode
WScript.Echo "Serial: " & p.SerialNumber
p.Close
WScript.Echo "Close: " & p.ErrorCode
"""


def check_use(f, prefix, args, work):
    name = "use"
    cscripts = {64: os.path.join(args.wine_libdir, "cscript.exe"), 32: "C:\\windows\\syswow64\\cscript.exe"}
    with NullModem(prefix.path) as pair, \
            WindowsSimulator(prefix.run_script, MAIN + "\\tavro-sim.exe", pair.sim_port) as sim:
        for bits, folder in ((64, MAIN), (32, X86)):
            before = len(sim.frames())
            rc, out, err = prefix.run(folder + "\\tavro-cli.exe", ["--port", pair.pos_port, "status"])
            f.check(name, rc == 0 and "ТС00000001" in out, "%d-bit tavro-cli: %s\n%s%s" % (bits, rc, out, err))
            f.check(name, len(sim.frames()) > before, "%d-bit tavro-cli reached no register" % bits)
        script = os.path.join(work, "client.vbs")
        with open(script, "wb") as out:
            out.write(CLIENT_VBS.format(port=pair.pos_port).encode("cp1251"))
        for bits, cscript in cscripts.items():
            rc, out, err = prefix.run(cscript, ["//nologo", "Z:" + script.replace("/", "\\")])
            lines = [l.strip() for l in out.splitlines() if l.strip()]
            f.check(name, lines == ["Create: IFiscalPrinter", "Open: 0", "Serial: ТС00000001", "Close: 0"],
                    "%d-bit cscript printed %r %s" % (bits, out, err))


def check_removed(f, prefix, reg, installed_keys, what):
    name = "removed " + what
    left = files_under(prefix, MAIN, X86)
    f.check(name, not left, "files left: %s" % left)
    f.check(name, not os.path.exists(prefix.unix(MAIN)) and not os.path.exists(prefix.unix(X86)),
            "install folders left")
    keys = reg.dump()
    f.check(name, not keys, "keys left: %s" % sorted(keys))
    stale = [k for k in installed_keys if k in keys]
    f.check(name, not stale, "installed keys left: %s" % stale)


def normalised(dump):
    # The help directory is the same folder; the installer writes it in the
    # installer's form of a folder, with its closing backslash.
    out = {}
    for key, values in dump.items():
        out[key] = {n: (d.rstrip("\\") if key[1].endswith("\\HELPDIR") else d) for n, d in values.items()}
    return out


def check_same_as_regsvr32(f, prefix, args, reg, installed):
    name = "registry as regsvr32 writes it"
    for folder, bits in ((X86, "win32"), (MAIN, "win64")):
        os.makedirs(prefix.unix(folder), exist_ok=True)
        shutil.copy(os.path.join(getattr(args, bits), "bin", "VUDAdaza.dll"), prefix.unix(folder))
    # The 64-bit library last: the type library's help directory is then the
    # main folder, as the x64 package writes it.
    for folder, tool in ((X86, "C:\\windows\\syswow64\\regsvr32.exe"),
                         (MAIN, os.path.join(args.wine_libdir, "regsvr32.exe"))):
        rc, out, err = prefix.run(tool, ["/s", folder + "\\VUDAdaza.dll"])
        f.check(name, rc == 0, "regsvr32 %s: %s %s%s" % (folder, rc, out, err))
    written = normalised(reg.dump())
    expected = normalised(installed)
    for key in sorted(set(written) | set(expected)):
        f.check(name, written.get(key) == expected.get(key),
                "%s: regsvr32 wrote %r, the package %r" % (key, written.get(key), expected.get(key)))


def main():
    parser = argparse.ArgumentParser()
    for option in ("packages", "version", "make-packages", "source", "win32", "win64", "prefix", "locpath", "wine-libdir"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    msi64 = os.path.join(args.packages, "tavro-vudadaza-%s-x64.msi" % args.version)
    msi86 = os.path.join(args.packages, "tavro-vudadaza-%s-x86.msi" % args.version)
    for path in (msi64, msi86, os.path.join(args.packages, "tavro-vudadaza-%s.zip" % args.version)):
        if not os.path.exists(path):
            print("missing package %s (the build makes it)" % path)
            return 1
    f = Failures()
    work = tempfile.mkdtemp(prefix="tavro-packages-test-")
    prefix = None
    try:
        # The same build as an older release, to upgrade from.
        subprocess.run([sys.executable, args.make_packages, "--version", OLD_VERSION, "--source",
                        args.source, "--win32", args.win32, "--win64", args.win64, "--out", work,
                        "--packages", "x64"], check=True, stdout=subprocess.DEVNULL)
        old = os.path.join(work, "tavro-vudadaza-%s-x64.msi" % OLD_VERSION)
        prefix = Prefix(args.prefix, args.locpath, work)
        lib = registration.load(args.source, args.win64)
        reg = Registry(prefix, lib, args.wine_libdir)

        def msiexec(*argv):
            return prefix.run("msiexec", list(argv), timeout=300)

        rc, out, err = msiexec("/i", "Z:" + old.replace("/", "\\"), "/qn")
        f.check("upgrade", rc == 0, "older package: %s %s%s" % (rc, out, err))
        f.check("upgrade", product_entries(prefix, args.wine_libdir) == [
            ("%s %s (x64)" % (PRODUCT, OLD_VERSION), OLD_VERSION)],
            "after the older package: %s" % product_entries(prefix, args.wine_libdir))
        rc, out, err = msiexec("/i", "Z:" + msi64.replace("/", "\\"), "/qn", "ADDLOCAL=ALL")
        f.check("upgrade", rc == 0, "x64 package: %s %s%s" % (rc, out, err))
        entries = product_entries(prefix, args.wine_libdir)
        f.check("upgrade", entries == [("%s %s (x64)" % (PRODUCT, args.version), args.version)],
                "products after the upgrade: %s" % entries)

        check_files(f, prefix, args, msi64, os.path.join(args.packages, "tavro-vudadaza-%s.zip" % args.version))
        installed = reg.dump()
        f.check("registration", any(k[1].endswith("InprocServer32") for k in installed if k[0] == 32)
                and any(k[1].endswith("InprocServer32") for k in installed if k[0] == 64),
                "classes not registered in both views: %s" % sorted(installed))
        check_use(f, prefix, args, work)

        rc, out, err = msiexec("/x", "Z:" + msi64.replace("/", "\\"), "/qn")
        f.check("removed x64", rc == 0, "removal: %s %s%s" % (rc, out, err))
        f.check("removed x64", product_entries(prefix, args.wine_libdir) == [], "a product is left")
        check_removed(f, prefix, reg, installed, "x64")

        rc, out, err = msiexec("/i", "Z:" + msi86.replace("/", "\\"), "/qn")
        f.check("x86 on 64-bit", rc != 0, "the x86 package installed on 64-bit Windows")
        check_removed(f, prefix, reg, installed, "x86")

        check_same_as_regsvr32(f, prefix, args, reg, installed)
    finally:
        if prefix is not None:
            prefix.close()
        shutil.rmtree(work, ignore_errors=True)
    if f.count:
        print("%d check(s) failed" % f.count)
        return 1
    print("all package checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
