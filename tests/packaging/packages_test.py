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
- a repair restores a lost file and writes the same registration again;
- silent removal leaves no file and no key of ours; the x86 package refuses
  a 64-bit Windows and leaves nothing either;
- the x86 package does the same on a 32-bit Windows (a prefix of its own);
- the installed README is the one for the person who installed it, every
  page is there as HTML too, every relative link of the installed pages
  leads somewhere, the Start menu has the product's shortcuts, and no
  installed file carries a folder of the build machine;
- the binaries are stripped, each naming a debug file the build kept;
- removal also takes the current user's log switch and the port-mapping
  keys that hold no mapping (as does unmapping the last port), and leaves
  exactly what the installed README says stays: the mappings still set and
  the log files.

The x64 part checks a 64-bit Windows (everything above but the x86
package's own installation), the x86 part a 32-bit one; each boots its own
prefix, so the two run side by side.

usage: packages_test.py --part x64|x86 --packages DIR --version V --make-packages PY
                        --source DIR --win32 DIR --win64 DIR --prefix DIR --locpath DIR
                        --wine-libdir DIR
"""
import argparse
import concurrent.futures
import getpass
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "packaging"))
sys.path.insert(0, os.path.join(here, "..", "docs"))
from nullmodem import NullModem, WindowsSimulator  # noqa: E402
from simharness import Failures, run_windows  # noqa: E402
import links  # noqa: E402
import make_packages  # noqa: E402
import registration  # noqa: E402

PRODUCT = "Tavro VUDAdaza"
OLD_VERSION = "0.9.0"
MAIN = "C:\\Program Files\\Tavro"
X86 = "C:\\Program Files (x86)\\Tavro"
# The Start menu of all users, where a machine-wide package puts its folder,
# and the installing user's, where Wine's installer puts it.
MENUS = ("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Tavro",
         "C:\\users\\" + getpass.getuser() + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Tavro")
SHORTCUTS = {"VUDAdaza reference.lnk", "Read me.lnk", "Register simulator on TCP.lnk"}
LOG_FOLDER = "C:\\VUDAdazaLog"


class System:
    """A Windows of one kind: its product folders by bitness, its tools, and
    the bitnesses of the developer kit its package carries."""

    def __init__(self, arch, wine_libdir):
        self.arch = arch
        if arch == "x64":
            self.folders = {64: MAIN, 32: X86}
            self.sdk = ("x64", "x86")
            # The plain names start the 32-bit tools: the 64-bit ones by file.
            self._tools = {64: lambda n: os.path.join(wine_libdir, n + ".exe"),
                           32: lambda n: "C:\\windows\\syswow64\\" + n + ".exe"}
        else:
            self.folders = {32: MAIN}
            self.sdk = ("x86",)
            self._tools = {32: lambda n: n}

    def tool(self, bits, name):
        return self._tools[bits](name)

    def any_tool(self, name):
        return self.tool(max(self.folders), name)


class Prefix:
    """A fresh Wine prefix with its own wineserver, and a wrapper that runs
    Windows programs in it as the build's wine-run does."""

    def __init__(self, path, locpath, work, arch):
        self.path = path
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        self.env = dict(os.environ, WINEPREFIX=path, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=", TZ="Europe/Moscow", LOCPATH=locpath,
                        LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8",
                        WINEARCH="win64" if arch == "x64" else "win32")
        self.run_script = os.path.join(work, "wine-run-" + arch)
        with open(self.run_script, "w") as f:
            f.write("#!/bin/sh\n")
            for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "TZ", "LOCPATH", "LC_ALL", "LANG",
                      "WINEARCH"):
                f.write("export %s='%s'\n" % (k, self.env[k]))
            # Without address-space randomisation, as the build's wine-run.
            f.write('exec setarch "$(uname -m)" -R wine "$@"\n')
        os.chmod(self.run_script, 0o755)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        norand = ["setarch", platform.machine(), "-R"]
        subprocess.call(norand + ["wineserver", "-p"], env=self.env, **quiet)
        subprocess.call(norand + ["wineboot", "-i"], env=self.env, **quiet, timeout=300)
        # Wine's services are born here, not in the first test program.
        subprocess.call(norand + ["wine", "cmd.exe", "/c", "exit"], env=self.env, **quiet, timeout=120)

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

    def __init__(self, prefix, lib, system):
        self.prefix = prefix
        self.tools = {bits: system.tool(bits, "reg") for bits in system.folders}
        self.roots = ["CLSID\\" + clsid for _, clsid, _ in lib.classes]
        self.roots += ["Interface\\" + iid for _, iid in lib.interfaces]
        self.roots += ["VUDAdaza." + name for name, _, _ in lib.classes]
        self.roots += ["Typelib\\" + lib.libid]

    def dump(self):
        """{(bitness, key): {value name: data}} of every key under our roots."""
        # One reg.exe per root and bitness, a few at a time: each is a Wine
        # process start, and a part dumps the keys up to five times.
        queries = [(bits, tool, root) for bits, tool in self.tools.items() for root in self.roots]

        def query(q):
            return self.prefix.run(q[1], ["query", "HKCR\\" + q[2], "/s"])
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            answers = list(pool.map(query, queries))
        out = {}
        for (bits, _, root), (rc, text, err) in zip(queries, answers):
            if rc is None:
                # A query that never ended says nothing about the key.
                raise RuntimeError("reg query HKCR\\%s (%d-bit) did not end: %s" % (root, bits, err))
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


def product_entries(prefix, system):
    """(name, version) of every installed product of ours."""
    rc, text, _ = prefix.run(system.any_tool("reg"),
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


def check_files(f, prefix, args, system, msi, zip_path):
    name = "files " + system.arch
    src = args.source
    pages = ["README.md", "sim\\README.md", "driver\\README.md"]
    pages += ["docs\\" + p for p in os.listdir(os.path.join(src, "docs")) if p.endswith(".md")]
    wanted = [MAIN + "\\tavro-sim.exe", MAIN + "\\VUDAdaza.tlb", MAIN + "\\sdk\\include\\VUDAdaza_h.h",
              MAIN + "\\sdk\\include\\VUDAdaza_i.c"]
    wanted += [MAIN + "\\" + p for p in pages] + [MAIN + "\\" + p[:-3] + ".html" for p in pages]
    for folder in system.folders.values():
        wanted += [folder + "\\VUDAdaza.dll", folder + "\\tavro-cli.exe"]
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
    for bits in system.sdk:
        for file in ("Obrin.dll", "Velk.dll", "libObrin.dll.a", "libVelk.dll.a", "libstdc++-6.dll"):
            wanted.append(MAIN + "\\sdk\\%s\\%s" % (bits, file))
    missing = [w for w in wanted if not os.path.isfile(prefix.unix(w))]
    f.check(name, not missing, "not installed: %s" % missing)
    installed = files_under(prefix, *system.folders.values())
    # Beside the product folders: the hub's configuration, once installed.
    data = files_under(prefix, "C:\\ProgramData\\Tavro")
    f.check(name, len(installed) + len(data) == msi_file_count(msi),
            "%d files installed, the package holds %d" % (len(installed) + len(data), msi_file_count(msi)))
    for bits, folder in system.folders.items():
        for file in ("VUDAdaza.dll", "tavro-cli.exe"):
            check_stripped(f, name, args, prefix.unix(folder + "\\" + file), bits)
    check_stripped(f, name, args, prefix.unix(MAIN + "\\tavro-sim.exe"), 32)
    for bits in system.sdk:
        check_stripped(f, name, args, prefix.unix(MAIN + "\\sdk\\%s\\libstdc++-6.dll" % bits),
                       64 if bits == "x64" else 32)
    check_documents(f, prefix, args, system, installed)
    if zip_path is None:
        return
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


def check_stripped(f, name, args, path, bits):
    """An installed binary holds no debugging information, and names the
    debug file the build kept for it, which holds its symbols."""
    objdump = "x86_64-w64-mingw32-objdump" if bits == 64 else "i686-w64-mingw32-objdump"
    headers = subprocess.run([objdump, "-h", path], capture_output=True, text=True).stdout
    binary = os.path.basename(path)
    f.check(name, ".text" in headers and ".debug_" not in headers,
            "%d-bit %s is not stripped:\n%s" % (bits, binary, headers))
    arch = "x64" if bits == 64 else "x86"
    debug = os.path.join(args.packages, "debug", arch, binary + ".debug")
    with tempfile.TemporaryDirectory() as work:
        section = os.path.join(work, "link")
        subprocess.run([objdump.replace("objdump", "objcopy"), "--dump-section", ".gnu_debuglink=" + section,
                        path, os.path.join(work, "copy")], capture_output=True)
        named = open(section, "rb").read().split(b"\0")[0].decode() if os.path.exists(section) else None
    f.check(name, named == binary + ".debug", "%d-bit %s names the debug file %r" % (bits, binary, named))
    if not os.path.isfile(debug):
        f.check(name, False, "no debug file %s" % debug)
        return
    sections = subprocess.run([objdump, "-h", debug], capture_output=True, text=True).stdout
    f.check(name, ".debug_info" in sections or binary == "libstdc++-6.dll",
            "%s holds no debugging information:\n%s" % (debug, sections))


def check_documents(f, prefix, args, system, installed):
    """What the installed pages give whoever reads them on the till."""
    name = "documents " + system.arch
    main = prefix.unix(MAIN)
    with open(os.path.join(main, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    with open(os.path.join(args.source, "packaging", "installed", "README.md"), encoding="utf-8") as source:
        f.check(name, text == source.read(), "the installed README is not the installed one")
    f.check(name, "./demo.sh" not in text and "build/host" not in text,
            "the installed README speaks of the build")
    for page in links.pages_under(main):
        if page.endswith(".md"):
            f.check(name, os.path.isfile(os.path.join(main, page[:-3] + ".html")), "no HTML of " + page)
    with open(os.path.join(main, "docs", "receipt-cycle.html"), encoding="utf-8") as page:
        f.check(name, 'src="receipt-cycle.svg"' in page.read(), "the receipt cycle's page shows no picture")
    broken = links.broken(main, links.pages_under(main))
    f.check(name, not broken, "broken links installed: %s" % broken)
    # No folder of the build machine in any installed file.
    folders = {os.path.abspath(p).encode() for p in (args.source, args.win32, args.win64, args.packages)}
    for path in installed:
        with open(path, "rb") as data:
            content = data.read()
        carried = [d.decode() for d in folders if d in content]
        f.check(name, not carried, "%s carries %s" % (path, carried))


def shortcuts(prefix):
    out = set()
    for menu in MENUS:
        folder = prefix.unix(menu)
        out |= set(os.listdir(folder)) if os.path.isdir(folder) else set()
    return out


def expected_shortcuts(build):
    """The package's shortcuts: the console's only where the build made it."""
    hub = os.path.exists(os.path.join(build, "bin", "tavro-hub.exe"))
    return SHORTCUTS | ({"Technician's console.lnk"} if hub else set())


def any_shortcuts(prefix):
    """Every shortcut of the prefix, to show where ours went instead."""
    out = []
    for root, _, files in os.walk(prefix.unix("C:\\")):
        out += [os.path.join(root, f) for f in files if f.endswith(".lnk")]
    return out


def reg_keys(prefix, system, root):
    """{key: {value name: data}} of root and everything under it, or None
    when root is not there."""
    rc, text, _ = prefix.run(system.any_tool("reg"), ["query", root, "/s"])
    if rc != 0:
        return None
    out, key = {}, None
    for line in text.splitlines():
        if line.startswith("HKEY_"):
            key = line.strip()
            out[key] = {}
        elif key and line.strip():
            parts = re.split(r"\s{4}|\t", line.strip(), maxsplit=2)
            out[key][parts[0]] = parts[2] if len(parts) == 3 else ""
    return out


def check_settings_made(f, prefix, system):
    """The technician's settings on the installed tool: the log switched on
    for the next checks, and port mappings made and unmapped again, the
    last unmap taking its empty key along; one mapping is left set."""
    name = "settings " + system.arch
    cli = lambda *argv: prefix.run(MAIN + "\\tavro-cli.exe", list(argv))  # noqa: E731
    # Nothing mapped yet: the keys the package made hold no mapping.
    rc, out, err = cli("port", "list")
    f.check(name, rc == 0 and out.strip() == "no port is mapped: every port is its COM device",
            "port list after installing: %s %s%s" % (rc, out, err))
    rc, out, err = cli("log", "on", LOG_FOLDER)
    f.check(name, rc == 0, "log on: %s %s%s" % (rc, out, err))
    for root, extra in (("HKCU", []), ("HKLM", ["--all-users"])):
        rc, out, err = cli("port", "map", "8", "127.0.0.1:4001", *extra)
        f.check(name, rc == 0, "port map %s: %s %s%s" % (extra, rc, out, err))
        rc, out, err = cli("port", "unmap", "8", *extra)
        f.check(name, rc == 0, "port unmap %s: %s %s%s" % (extra, rc, out, err))
        left = reg_keys(prefix, system, root + "\\Software\\VUDAdaza\\Ports")
        f.check(name, left is None, "the last unmap left %s" % left)
    rc, out, err = cli("port", "map", "9", "192.168.1.50:4001")
    f.check(name, rc == 0, "port map 9: %s %s%s" % (rc, out, err))
    # An empty mapping key of the machine, as a deployment tool may leave it.
    rc, out, err = prefix.run(system.any_tool("reg"), ["add", "HKLM\\Software\\VUDAdaza\\Ports", "/f"])
    f.check(name, rc == 0, "reg add: %s %s%s" % (rc, out, err))


def check_settings_left(f, prefix, system):
    """After removal: the mapping still set and the log files, nothing else
    of ours, as the installed README says."""
    name = "left after removal " + system.arch
    top = "HKEY_CURRENT_USER\\Software\\VUDAdaza"
    # (The key above the mapping stays with it, as reg shows it or not.)
    user = {k: v for k, v in (reg_keys(prefix, system, top) or {}).items() if k != top}
    f.check(name, user == {"HKEY_CURRENT_USER\\Software\\VUDAdaza\\Ports": {"COM9": "192.168.1.50:4001"}},
            "the current user's keys: %s" % user)
    machine = reg_keys(prefix, system, "HKLM\\Software\\VUDAdaza")
    f.check(name, machine is None, "the machine's keys: %s" % machine)
    logs = os.listdir(prefix.unix(LOG_FOLDER)) if os.path.isdir(prefix.unix(LOG_FOLDER)) else []
    f.check(name, any(l.startswith("VUDAdaza-") and l.endswith(".log") for l in logs),
            "the log files went: %s" % logs)
    f.check(name, not any(os.path.isdir(prefix.unix(m)) for m in MENUS), "Start menu left: %s"
            % shortcuts(prefix))
    prefix.run(system.any_tool("reg"), ["delete", "HKCU\\Software\\VUDAdaza", "/f"])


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


def check_use(f, prefix, system, work):
    name = "use " + system.arch
    with NullModem(prefix.path) as pair, \
            WindowsSimulator(prefix.run_script, MAIN + "\\tavro-sim.exe", pair.sim_port) as sim:
        for bits, folder in system.folders.items():
            before = len(sim.frames())
            rc, out, err = prefix.run(folder + "\\tavro-cli.exe", ["--port", pair.pos_port, "status"])
            f.check(name, rc == 0 and "ТС00000001" in out, "%d-bit tavro-cli: %s\n%s%s" % (bits, rc, out, err))
            f.check(name, len(sim.frames()) > before, "%d-bit tavro-cli reached no register" % bits)
        script = os.path.join(work, "client.vbs")
        with open(script, "wb") as out:
            out.write(CLIENT_VBS.format(port=pair.pos_port).encode("cp1251"))
        for bits in system.folders:
            rc, out, err = prefix.run(system.tool(bits, "cscript"), ["//nologo", "Z:" + script.replace("/", "\\")])
            lines = [l.strip() for l in out.splitlines() if l.strip()]
            f.check(name, lines == ["Create: IFiscalPrinter", "Open: 0", "Serial: ТС00000001", "Close: 0"],
                    "%d-bit cscript printed %r %s" % (bits, out, err))


HUB_SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\TavroHub"


HUB_CONFIG = "C:\\ProgramData\\Tavro\\hub.json"


def check_hub_service(f, prefix, installed):
    """The Hub feature registers the service TavroHub; removal deletes it.
    Its configuration is the commented example, which the hub refuses until
    the shop sets a token, saying so; it stays at removal (the shop's own)."""
    rc, out, err = prefix.run("reg", ["query", HUB_SERVICE_KEY, "/v", "ImagePath"])
    if installed:
        f.check("hub service", rc == 0 and "tavro-hub.exe" in out and "--service --config" in out,
                "service not registered: %s %s%s" % (rc, out, err))
        rc, out, err = prefix.run(MAIN + "\\tavro-hub.exe", ["--config", HUB_CONFIG, "--check"])
        f.check("hub configuration", rc == 2 and "bad configuration: token: is required" in err,
                "the installed example: %s %s%s" % (rc, out, err))
        rc, out, err = prefix.run(MAIN + "\\tavro-hub.exe", ["--help"])
        f.check("hub configuration", rc == 0 and "--console" in out, "--help: %s %s%s" % (rc, out, err))
    else:
        f.check("hub service", rc != 0, "service left after removal: %s" % out)
        f.check("hub configuration", os.path.isfile(prefix.unix(HUB_CONFIG)),
                "the shop's configuration went with the product")


def check_removed(f, prefix, system, reg, installed_keys, what):
    name = "removed " + what
    left = files_under(prefix, *system.folders.values())
    f.check(name, not left, "files left: %s" % left)
    f.check(name, not any(os.path.exists(prefix.unix(d)) for d in system.folders.values()),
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


def check_same_as_regsvr32(f, prefix, args, system, reg, installed):
    name = "registry %s as regsvr32 writes it" % system.arch
    # The 64-bit library last: the type library's help directory is then the
    # main folder, as the x64 package writes it.
    for bits in sorted(system.folders):
        folder = system.folders[bits]
        os.makedirs(prefix.unix(folder), exist_ok=True)
        shutil.copy(os.path.join(args.win64 if bits == 64 else args.win32, "bin", "VUDAdaza.dll"),
                    prefix.unix(folder))
        rc, out, err = prefix.run(system.tool(bits, "regsvr32"), ["/s", folder + "\\VUDAdaza.dll"])
        f.check(name, rc == 0, "regsvr32 %s: %s %s%s" % (folder, rc, out, err))
    written = normalised(reg.dump())
    expected = normalised(installed)
    for key in sorted(set(written) | set(expected)):
        f.check(name, written.get(key) == expected.get(key),
                "%s: regsvr32 wrote %r, the package %r" % (key, written.get(key), expected.get(key)))


def windows(path):
    return "Z:" + path.replace("/", "\\")


def check_x64(f, args, lib, work, msi64, msi86):
    # The same build as an older release, to upgrade from; made while the
    # prefix boots, as neither waits for the other.
    old = os.path.join(work, "tavro-vudadaza-%s-x64.msi" % OLD_VERSION)
    making = subprocess.Popen([sys.executable, args.make_packages, "--version", OLD_VERSION, "--source",
                               args.source, "--win32", args.win32, "--win64", args.win64, "--out", work,
                               "--packages", "x64"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        prefix = Prefix(args.prefix, args.locpath, work, "x64")
    finally:
        try:
            made = making.wait(timeout=60)  # it takes ~5 s
        except subprocess.TimeoutExpired:
            making.kill()
            made = making.wait()
    system = System("x64", args.wine_libdir)
    try:
        if made != 0:
            raise RuntimeError("making the older package failed with %s" % made)
        reg = Registry(prefix, lib, system)
        msiexec = lambda *argv: prefix.run("msiexec", list(argv), timeout=300)  # noqa: E731
        rc, out, err = msiexec("/i", windows(old), "/qn")
        f.check("upgrade", rc == 0, "older package: %s %s%s" % (rc, out, err))
        entries = product_entries(prefix, system)
        f.check("upgrade", entries == [("%s %s (x64)" % (PRODUCT, OLD_VERSION), OLD_VERSION)],
                "after the older package: %s" % entries)
        rc, out, err = msiexec("/i", windows(msi64), "/qn", "ADDLOCAL=ALL")
        f.check("upgrade", rc == 0, "x64 package: %s %s%s" % (rc, out, err))
        entries = product_entries(prefix, system)
        f.check("upgrade", entries == [("%s %s (x64)" % (PRODUCT, args.version), args.version)],
                "products after the upgrade: %s" % entries)

        zip_path = os.path.join(args.packages, "tavro-vudadaza-%s.zip" % args.version)
        check_files(f, prefix, args, system, msi64, zip_path)
        f.check("shortcuts x64", shortcuts(prefix) == expected_shortcuts(args.win64), "Start menu: %s; shortcuts: %s" % (shortcuts(prefix), any_shortcuts(prefix)))
        check_hub_service(f, prefix, True)
        installed = reg.dump()
        for bits in (32, 64):
            f.check("registration", any(k[0] == bits and k[1].endswith("InprocServer32") for k in installed),
                    "classes not registered for %d-bit clients: %s" % (bits, sorted(installed)))
        check_settings_made(f, prefix, system)
        check_use(f, prefix, system, work)

        # A repair writes the same registration again, and nothing else.
        os.remove(prefix.unix(X86 + "\\VUDAdaza.dll"))
        # (Wine's msiexec does not take /f; the same repair by its properties.)
        rc, out, err = msiexec("/i", windows(msi64), "REINSTALL=ALL", "REINSTALLMODE=amus", "/qn")
        f.check("repair", rc == 0, "repair: %s %s%s" % (rc, out, err))
        f.check("repair", os.path.isfile(prefix.unix(X86 + "\\VUDAdaza.dll")), "the lost server was not restored")
        repaired = reg.dump()
        differ = sorted(k for k in set(repaired) | set(installed) if repaired.get(k) != installed.get(k))
        f.check("repair", not differ, "registration after the repair differs in %s" % differ)

        rc, out, err = msiexec("/x", windows(msi64), "/qn")
        f.check("removed x64", rc == 0, "removal: %s %s%s" % (rc, out, err))
        f.check("removed x64", product_entries(prefix, system) == [], "a product is left")
        check_removed(f, prefix, system, reg, installed, "x64")
        check_settings_left(f, prefix, system)
        check_hub_service(f, prefix, False)

        log = os.path.join(work, "x86-on-64.log")
        rc, out, err = msiexec("/i", windows(msi86), "/qn", "/l*v", windows(log))
        f.check("x86 on 64-bit", rc != 0, "the x86 package installed on 64-bit Windows")
        logged = open(log, "rb").read() if os.path.exists(log) else b""
        logged = logged.decode("utf-16" if logged[:2] == b"\xff\xfe" else "latin-1", "replace")
        f.check("x86 on 64-bit", make_packages.X86_ON_64_MESSAGE in logged,
                "the log does not say why (exit %s):\n%s" % (rc, logged[-2000:]))
        check_removed(f, prefix, system, reg, installed, "x86 on 64-bit")

        check_same_as_regsvr32(f, prefix, args, system, reg, installed)
    finally:
        prefix.close()


def check_x86(f, args, lib, work, msi64, msi86):
    system = System("x86", args.wine_libdir)
    prefix = Prefix(args.prefix, args.locpath, work, "x86")
    try:
        reg = Registry(prefix, lib, system)
        msiexec = lambda *argv: prefix.run("msiexec", list(argv), timeout=300)  # noqa: E731
        rc, out, err = msiexec("/i", windows(msi86), "/qn", "ADDLOCAL=ALL")
        f.check("x86", rc == 0, "x86 package: %s %s%s" % (rc, out, err))
        entries = product_entries(prefix, system)
        f.check("x86", entries == [("%s %s (x86)" % (PRODUCT, args.version), args.version)],
                "products: %s" % entries)
        check_files(f, prefix, args, system, msi86, None)
        f.check("shortcuts x86", shortcuts(prefix) == expected_shortcuts(args.win32), "Start menu: %s; shortcuts: %s" % (shortcuts(prefix), any_shortcuts(prefix)))
        installed = reg.dump()
        check_settings_made(f, prefix, system)
        check_use(f, prefix, system, work)
        rc, out, err = msiexec("/x", windows(msi86), "/qn")
        f.check("removed x86", rc == 0, "removal: %s %s%s" % (rc, out, err))
        check_removed(f, prefix, system, reg, installed, "x86")
        check_settings_left(f, prefix, system)
        check_same_as_regsvr32(f, prefix, args, system, reg, installed)
    finally:
        prefix.close()


# The parts of the test, each on a Windows of its own kind.
PARTS = {"x64": check_x64, "x86": check_x86}


def main():
    parser = argparse.ArgumentParser()
    for option in ("packages", "version", "make-packages", "source", "win32", "win64", "prefix", "locpath", "wine-libdir"):
        parser.add_argument("--" + option, required=True)
    # Each part boots a prefix of its own (at --prefix, wiped first), so the
    # parts can run side by side.
    parser.add_argument("--part", required=True, choices=sorted(PARTS))
    args = parser.parse_args()
    msi64 = os.path.join(args.packages, "tavro-vudadaza-%s-x64.msi" % args.version)
    msi86 = os.path.join(args.packages, "tavro-vudadaza-%s-x86.msi" % args.version)
    for path in (msi64, msi86, os.path.join(args.packages, "tavro-vudadaza-%s.zip" % args.version)):
        if not os.path.exists(path):
            print("missing package %s (the build makes it)" % path)
            return 1
    f = Failures()
    work = tempfile.mkdtemp(prefix="tavro-packages-test-%s-" % args.part)
    lib = registration.load(args.source, args.win64)
    try:
        PARTS[args.part](f, args, lib, work, msi64, msi86)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return f.exit_code("package " + args.part)


if __name__ == "__main__":
    sys.exit(main())
