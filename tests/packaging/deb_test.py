#!/usr/bin/env python3
"""The Debian package as a machine gets it, in one of four parts:

- lint: the archive as dpkg-deb shows it: its fields, every file owned by
  root with sane modes, exactly the files of the programs the build made,
  the conffiles listed, the sums right, the maintainer scripts parsed, the
  unit verified and its sandbox rated by systemd-analyze (skipped, saying
  so, only where systemd-analyze is not installed), the man pages clean
  and carrying each program's own --help text, the documents as in the
  tree;
- lifecycle: installed into a fresh root with dpkg --root (the maintainer
  scripts run outside a chroot with DPKG_ROOT set, as they must cope
  with), then a package of a higher version over it (a conffile the user
  changed is kept, one they did not is replaced), removed (the conffiles
  and the user stay) and purged (the root is as it was, but for the
  account files' own backups);
- service: the hub's command line as the unit gives it (ExecStart, User,
  Group, SupplementaryGroups, StateDirectory), first refusing the shipped
  configuration for its missing token, then with a token and the
  packaged simulator behind it: a receipt printed through it with curl,
  once only for its key, then SIGTERM; purge takes the journal;
- cli: the installed tavro-cli reads the packaged simulator's status,
  once by address and once by a port number mapped in a ports file of the
  installed form.

Each part works in a folder of its own (--work), so the parts run side by
side. Run as root (dpkg records owners); otherwise under fakeroot, which
the service part cannot use for changing its user.

usage: deb_test.py --part lint|lifecycle|service|cli --deb FILE --version V
                   --programs NAME,... --make-deb PY --source DIR --work DIR
                   [--program NAME=PATH]...
"""
import argparse
import gzip
import hashlib
import json
import os
import queue
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tarfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
from simharness import Failures  # noqa: E402

PACKAGE = "tavro"
UNIT = "lib/systemd/system/tavro-hub.service"
HUB_CONFIG = "etc/tavro/hub.json"
PORTS_FILE = "etc/tavro/ports.conf"
USER = "_tavro"
TOKEN = "packaged-hub-test-token-0123456789"
# A clock of the simulator's own, far from any day the test runs on, so
# that nothing depends on the day.
SIM_CLOCK = "01.06.2005 10:00:00"
# What a fresh Debian root has before the package comes: the folders the
# package and its scripts write into (base-files and systemd own them on a
# Debian system), and the base accounts (base-passwd's).
BASE_FOLDERS = ("etc/systemd/system", "lib/systemd/system", "usr/bin", "usr/share/doc",
                "usr/share/man/man1", "var/lib/systemd", "var/log")
BASE_ACCOUNTS = {
    "etc/passwd": "root:x:0:0:root:/root:/bin/sh\n",
    "etc/group": "root:x:0:\ndialout:x:20:\n",
    "etc/shadow": "root:*:19000:0:99999:7:::\n",
    "etc/gshadow": "root:*::\ndialout:*::\n",
}
# The account tools keep the previous file as FILE- (shadow's own habit,
# which policy leaves alone).
ACCOUNT_BACKUPS = tuple(name + "-" for name in BASE_ACCOUNTS)
RECEIPT = {"kind": "sale", "lines": [{"name": "Молоко", "price": 350, "quantity": 2, "tax": 1}],
           "payments": [{"type": "cash", "sum": 0}]}


def run(args, **kwargs):
    if "input" not in kwargs:
        kwargs.setdefault("stdin", subprocess.DEVNULL)
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def deb_fields(deb):
    out = run(["dpkg-deb", "--field", deb]).stdout
    fields, key = {}, None
    for line in out.splitlines():
        if line.startswith((" ", "\t")) and key:
            fields[key] += "\n" + line.strip()
        elif ":" in line:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields


def deb_members(deb):
    """The data archive's entries: path -> (type, mode, owner, group)."""
    entries = {}
    with tempfile_dir() as work:
        data = os.path.join(work, "data.tar")
        with open(data, "wb") as out:
            subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=out, check=True)
        with tarfile.open(data) as tar:
            for m in tar.getmembers():
                path = os.path.normpath(m.name).lstrip("./")
                if path:
                    kind = "dir" if m.isdir() else "link" if m.issym() else "file"
                    entries[path] = (kind, m.mode, m.uname or str(m.uid), m.gname or str(m.gid))
    return entries


class tempfile_dir:
    """A scratch folder removed again, in the part's work folder."""
    base = None

    def __enter__(self):
        import tempfile
        self.path = tempfile.mkdtemp(dir=tempfile_dir.base)
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def extract(deb, into):
    subprocess.run(["dpkg-deb", "--extract", deb, into], check=True)
    control = os.path.join(into, "DEBIAN")
    subprocess.run(["dpkg-deb", "--control", deb, control], check=True)
    return control


def installed_pages(args, programs):
    """The tree's pages the package carries (make_deb's own table): the
    installed path -> the page in the tree."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.make_deb)))
    import make_deb
    pages = {}
    for program, page, name in make_deb.PAGES:
        path = os.path.join(args.source, page)
        if program in programs and os.path.exists(path):
            big = os.path.getsize(path) >= make_deb.COMPRESS_FROM
            pages["usr/share/doc/tavro/" + name + (".gz" if big else "")] = page
    return pages


def expected_files(args, programs):
    """The regular files the package must carry, and its conffiles."""
    files = {"usr/share/doc/tavro/copyright", "usr/share/doc/tavro/changelog.Debian.gz",
             "usr/share/doc/tavro/README.Debian"}
    files |= set(installed_pages(args, programs))
    for name in programs:
        files |= {"usr/bin/" + name, "usr/share/man/man1/%s.1.gz" % name}
    conffiles = set()
    if "tavro-hub" in programs:
        files |= {UNIT, HUB_CONFIG}
        conffiles.add(HUB_CONFIG)
    if "tavro-hub" in programs or "tavro-cli" in programs:
        files.add(PORTS_FILE)
        conffiles.add(PORTS_FILE)
    return files, conffiles


def unit_service(path):
    """The [Service] section of a unit: key -> list of values."""
    section, keys = None, {}
    for line in read(path, "r").splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = line
        elif section == "[Service]" and "=" in line:
            key, _, value = line.partition("=")
            keys.setdefault(key.strip(), []).append(value.strip())
    return keys


def strip_comments(text):
    """JSON with the // and /* */ comments the hub allows, as plain JSON."""
    out, i, in_string = [], 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


# ---------------------------------------------------------------- lint


def lint(f, args, programs):
    deb = args.deb
    info = run(["dpkg-deb", "--info", deb])
    f.check("info", info.returncode == 0, "dpkg-deb --info failed: " + info.stderr)
    fields = deb_fields(deb)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    f.check("info", fields.get("Package") == PACKAGE, "Package is %r" % fields.get("Package"))
    f.check("info", fields.get("Version") == args.version,
            "Version %r is not the project's %s" % (fields.get("Version"), args.version))
    f.check("info", fields.get("Architecture") == arch, "Architecture %r" % fields.get("Architecture"))
    f.check("info", os.path.basename(deb) == "%s_%s_%s.deb" % (PACKAGE, args.version, arch),
            "file name " + os.path.basename(deb))
    for key in ("Maintainer", "Description", "Installed-Size", "Section", "Priority"):
        f.check("info", fields.get(key), "no " + key)
    depends = fields.get("Depends", "")
    f.check("info", re.search(r"\blibc6 \(>= ", depends), "Depends lacks libc6: " + depends)
    f.check("info", ("passwd" in re.split(r"[ ,]+", depends)) == ("tavro-hub" in programs),
            "Depends names passwd (useradd) exactly when the hub's scripts are in: " + depends)
    f.check("info", "${" not in " ".join(fields.values()), "an unsubstituted variable: %s" % fields)

    contents = run(["dpkg-deb", "--contents", deb])
    f.check("contents", contents.returncode == 0, "dpkg-deb --contents failed")
    for line in contents.stdout.splitlines():
        f.check("contents", line.split()[1] == "root/root", "not owned by root: " + line)
    members = deb_members(deb)
    files, conffiles = expected_files(args, programs)
    regular = {p for p, m in members.items() if m[0] == "file"}
    f.check("contents", regular == files,
            "files missing %s, unexpected %s" % (sorted(files - regular), sorted(regular - files)))
    for path, (kind, mode, _, _) in members.items():
        want = 0o755 if kind == "dir" or path.startswith("usr/bin/") else 0o644
        f.check("contents", kind == "link" or mode == want, "%s has mode %o" % (path, mode))
    f.check("contents", not any(p.startswith(("usr/local", "home", "tmp", "build")) for p in members),
            "a path outside the system's own folders")

    with tempfile_dir() as tree:
        control = extract(deb, tree)
        listed = set()
        if os.path.exists(os.path.join(control, "conffiles")):
            listed = {line.strip().lstrip("/") for line in read(os.path.join(control, "conffiles"),
                                                                 "r").splitlines() if line.strip()}
        f.check("conffiles", listed == conffiles, "conffiles %s, expected %s" % (listed, conffiles))
        summed = {}
        for line in read(os.path.join(control, "md5sums"), "r").splitlines():
            digest, _, path = line.partition("  ")
            summed[path] = digest
        f.check("md5sums", set(summed) == files - conffiles,
                "md5sums cover %s" % sorted(set(summed) ^ (files - conffiles)))
        for path, digest in summed.items():
            actual = hashlib.md5(read(os.path.join(tree, path))).hexdigest()
            f.check("md5sums", actual == digest, path + " does not match its sum")
        scripts = {"postinst", "prerm", "postrm"}
        present = {s for s in scripts if os.path.exists(os.path.join(control, s))}
        f.check("scripts", present == (scripts if "tavro-hub" in programs else set()),
                "maintainer scripts %s" % sorted(present))
        for script in present:
            path = os.path.join(control, script)
            f.check("scripts", os.stat(path).st_mode & 0o777 == 0o755, script + " is not 0755")
            syntax = run(["sh", "-n", path])
            f.check("scripts", syntax.returncode == 0, script + ": " + syntax.stderr)
        changelog = gzip.decompress(read(os.path.join(tree, "usr/share/doc/tavro/changelog.Debian.gz")))
        f.check("docs", changelog.decode().startswith("tavro (%s) " % args.version),
                "changelog.Debian does not begin with this version")
        pages = installed_pages(args, programs)
        for want in ("docs/hub.md",) if "tavro-hub" in programs else ():
            f.check("docs", want in pages.values(), "the package lacks " + want)
        for installed, page in pages.items():
            data = read(os.path.join(tree, installed)) if os.path.exists(os.path.join(
                tree, installed)) else b""
            if installed.endswith(".gz"):
                data = gzip.decompress(data)
            f.check("docs", data == read(os.path.join(args.source, page)),
                    installed + " is not the tree's " + page)
        for name in programs:
            lint_man_page(f, tree, name)
        if "tavro-hub" in programs:
            lint_unit(f, tree)


def lint_man_page(f, tree, name):
    page = gzip.decompress(read(os.path.join(tree, "usr/share/man/man1/%s.1.gz" % name)))
    env = dict(os.environ, LC_ALL="C.UTF-8")
    warnings = run(["groff", "-man", "-Tutf8", "-K", "utf8", "-ww", "-z"], input=page.decode(),
                   env=env)
    f.check("man " + name, warnings.returncode == 0 and not warnings.stderr.strip(),
            "groff warns: " + warnings.stderr)
    rendered = run(["groff", "-man", "-Tutf8", "-K", "utf8", "-P-cbou", "-rLL=200n"],
                   input=page.decode(), env=env).stdout
    text = " ".join(rendered.split())
    help_text = run([os.path.join(tree, "usr/bin", name), "--help"], env=env).stdout
    f.check("man " + name, help_text.strip(), "the installed program gives no --help text")
    missing = [line.strip() for line in help_text.splitlines()
               if line.strip() and " ".join(line.split()) not in text]
    f.check("man " + name, not missing, "the man page lacks %d line(s) of --help, the first %r" %
            (len(missing), missing[:1]))


def lint_unit(f, tree):
    analyze = shutil.which("systemd-analyze")
    if not analyze:
        print("SKIP [unit] systemd-analyze is not installed: the unit is not verified")
        return
    # The root holds the package and this system's own units (the targets
    # the unit is ordered after).
    shutil.copytree("/lib/systemd/system", os.path.join(tree, "lib/systemd/system"),
                    symlinks=True, dirs_exist_ok=True)
    unit = "/" + UNIT
    verify = run([analyze, "verify", "--man=no", "--root=" + tree, unit])
    f.check("unit", verify.returncode == 0 and not verify.stderr.strip(),
            "systemd-analyze verify: " + verify.stderr + verify.stdout)
    # Exposure on systemd's scale of 0 (sealed) to 100 (no sandbox at all).
    security = run([analyze, "security", "--offline=yes", "--threshold=20", "--root=" + tree, unit])
    open_items = [" ".join(line.split()) for line in security.stdout.splitlines()
                  if line.lstrip().startswith(("✗", "→"))]
    f.check("unit", security.returncode == 0,
            "sandbox rated above 2.0:\n" + "\n".join(open_items) + security.stderr)
    keys = unit_service(os.path.join(tree, UNIT))
    for key, value in (("ExecStart", "/usr/bin/tavro-hub --config /etc/tavro/hub.json"),
                       ("User", USER), ("SupplementaryGroups", "dialout"),
                       ("StateDirectory", "tavro"), ("ProtectSystem", "strict"),
                       ("DevicePolicy", "closed"), ("NoNewPrivileges", "yes"),
                       ("PrivateTmp", "yes"), ("ProtectHome", "yes"),
                       ("RestrictAddressFamilies", "AF_INET AF_INET6 AF_UNIX")):
        f.check("unit", keys.get(key) == [value], "%s=%s, expected %s" % (key, keys.get(key), value))
    allowed = set(keys.get("DeviceAllow", []))
    for device in ("char-ttyS rw", "char-ttyUSB rw", "char-ttyACM rw"):
        f.check("unit", device in allowed, "DeviceAllow lacks " + device)
    config = json.loads(strip_comments(read(os.path.join(tree, HUB_CONFIG), "r")))
    f.check("unit", config.get("token") == "", "the shipped hub.json carries a token")
    f.check("unit", config.get("journal", "").startswith("/var/lib/tavro/"),
            "the journal %r is not in the state folder" % config.get("journal"))


# ---------------------------------------------------------------- a fresh root


class Root:
    """A fresh root for dpkg --root: the base folders and accounts, and a
    dpkg database that knows the packages the package depends on as this
    machine has them (so that dpkg checks their versions), and this
    machine's base-files as the owner of the base folders (so that dpkg
    leaves them when the package goes)."""

    def __init__(self, path, deb):
        shutil.rmtree(path, ignore_errors=True)
        self.path = path
        if os.path.exists(path + ".fakeroot"):
            os.remove(path + ".fakeroot")
        admin = os.path.join(path, "var/lib/dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, sub))
        for folder in BASE_FOLDERS:
            os.makedirs(os.path.join(path, folder), exist_ok=True)
        for name, text in BASE_ACCOUNTS.items():
            with open(os.path.join(path, name), "w") as out:
                out.write(text)
            os.chmod(os.path.join(path, name), 0o640 if "shadow" in name else 0o644)
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        stanzas = [run(["dpkg-query", "-s", "base-files"]).stdout.strip() + "\n"]
        folders = set()
        for folder in BASE_FOLDERS:
            while folder:
                folders.add("/" + folder)
                folder = os.path.dirname(folder)
        with open(os.path.join(admin, "info", "base-files.list"), "w") as out:
            out.write("/.\n" + "".join(p + "\n" for p in sorted(folders)))
        for alternatives in deb_fields(deb).get("Depends", "").split(","):
            for name in (a.split()[0] for a in alternatives.split("|") if a.strip()):
                stanza = run(["dpkg-query", "-s", name + ":" + arch])
                if stanza.returncode != 0:
                    stanza = run(["dpkg-query", "-s", name])
                if stanza.returncode == 0:
                    stanzas.append(stanza.stdout.strip() + "\n")
                    package = re.search(r"^Package: (\S+)", stanza.stdout, re.M).group(1)
                    multi = "Multi-Arch: same" in stanza.stdout
                    open(os.path.join(admin, "info", package + (":" + arch if multi else "") +
                                      ".list"), "w").close()
                    break
        with open(os.path.join(admin, "status"), "w") as out:
            out.write("\n".join(stanzas))
        open(os.path.join(admin, "available"), "w").close()
        self.before = self.snapshot()

    def as_root(self, args):
        """dpkg and the scripts set owners: as root, or else under fakeroot
        with one saved state for the whole root, so that every later step
        sees the owners the earlier ones set."""
        if os.geteuid() == 0:
            return args
        state = self.path + ".fakeroot"
        keep = ["-i", state] if os.path.exists(state) else []
        return ["fakeroot"] + keep + ["-s", state, "--"] + args

    def owner_and_mode(self, path):
        out = run(self.as_root(["stat", "-c", "%u %g %a", self.file(path)])).stdout.split()
        return int(out[0]), int(out[1]), int(out[2], 8)

    def dpkg(self, *args):
        return run(self.as_root(["dpkg", "--root=" + self.path, "--force-script-chrootless",
                                 "--log=" + os.path.join(self.path, "var/log/dpkg.log")] +
                                list(args)))

    def status(self):
        out = run(["dpkg-query", "--admindir=" + os.path.join(self.path, "var/lib/dpkg"), "-W",
                   "-f", "${Status} ${Version}", PACKAGE])
        return out.stdout.strip() if out.returncode == 0 else "not known"

    def file(self, path):
        return os.path.join(self.path, path)

    def snapshot(self):
        """Every path but dpkg's own: kind, mode, owner and content."""
        seen = {}
        for top, dirs, files in os.walk(self.path):
            rel_top = os.path.relpath(top, self.path)
            dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel_top, d)) != "var/lib/dpkg"]
            for name in dirs + files:
                full = os.path.join(top, name)
                rel = os.path.normpath(os.path.join(rel_top, name))
                if rel == "var/log/dpkg.log":
                    continue
                st = os.lstat(full)
                if stat.S_ISLNK(st.st_mode):
                    seen[rel] = ("link", os.readlink(full))
                elif stat.S_ISDIR(st.st_mode):
                    seen[rel] = ("dir", st.st_mode & 0o7777, st.st_uid, st.st_gid)
                else:
                    seen[rel] = ("file", st.st_mode & 0o7777, st.st_uid, st.st_gid,
                                 hashlib.sha256(read(full)).hexdigest())
        return seen

    def changed(self):
        """Paths added or changed since the root was made, and those gone."""
        now = self.snapshot()
        return ({p for p in now if self.before.get(p) != now[p]},
                {p for p in self.before if p not in now})

    def account(self, name, user):
        for line in read(self.file("etc/" + name), "r").splitlines():
            fields = line.split(":")
            if fields[0] == user:
                return fields
        return None


def check_installed(f, case, root, deb, version, programs, edited=()):
    """The package as dpkg and the scripts left it; edited: conffiles the
    user changed, which dpkg --verify names as it should."""
    f.check(case, root.status() == "install ok installed " + version, "status " + root.status())
    listed = run(["dpkg-query", "--admindir=" + root.file("var/lib/dpkg"), "-L", PACKAGE]).stdout
    listed = {p.lstrip("/") for p in listed.split() if p != "/."}
    members = deb_members(deb)
    f.check(case, listed == set(members), "dpkg -L differs from the archive: %s" %
            sorted(listed ^ set(members)))
    for path, (kind, mode, _, _) in members.items():
        if kind == "file" and path != HUB_CONFIG:
            st = os.lstat(root.file(path))
            f.check(case, stat.S_IMODE(st.st_mode) == mode, "%s has mode %o" % (path, st.st_mode))
    verify = root.dpkg("--verify", PACKAGE)
    differ = [line for line in verify.stdout.splitlines()
              if not any(re.fullmatch(r"\?\?5\S* c /" + re.escape(p), line) for p in edited)]
    f.check(case, not differ and not verify.stderr.strip(),
            "dpkg --verify: " + "\n".join(differ) + verify.stderr)
    f.check(case, len(verify.stdout.splitlines()) == len(differ) + len(edited),
            "dpkg --verify does not see the edited conffiles %s" % (edited,))
    if "tavro-hub" not in programs:
        return
    user = root.account("passwd", USER)
    f.check(case, user is not None, "no user " + USER)
    if user is None:
        return
    f.check(case, int(user[2]) < 1000 and user[5] == "/var/lib/tavro" and
            user[6] == "/usr/sbin/nologin", "not a system user: %s" % ":".join(user))
    dialout = root.account("group", "dialout")
    f.check(case, USER in dialout[3].split(","), "%s is not in dialout: %s" % (USER, dialout))
    group = root.account("group", USER)
    uid, gid, mode = root.owner_and_mode(HUB_CONFIG)
    f.check(case, group is not None and uid == 0 and gid == int(group[2]) and mode == 0o640,
            "hub.json is %o %d:%d, expected 0640 root:%s" % (mode, uid, gid, USER))
    wanted = root.file("etc/systemd/system/multi-user.target.wants/tavro-hub.service")
    f.check(case, os.path.islink(wanted) and os.readlink(wanted) == "/" + UNIT,
            "the unit is not enabled in the root")


def newer_package(args, work, version):
    """The same build as a higher version whose conffiles changed: a
    changelog entry on top, a line more in each shipped conffile."""
    debian = os.path.join(work, "debian-" + version)
    shutil.rmtree(debian, ignore_errors=True)
    shutil.copytree(os.path.dirname(os.path.abspath(args.make_deb)), debian)
    with open(os.path.join(debian, "changelog")) as f:
        old = f.read()
    with open(os.path.join(debian, "changelog"), "w") as f:
        f.write("tavro (%s) unstable; urgency=medium\n\n  * The upgrade test's package.\n\n"
                " -- Tavro <support@tavro.invalid>  Tue, 05 Jan 2027 10:00:00 +0000\n\n%s"
                % (version, old))
    with open(os.path.join(debian, "hub.json"), "a") as f:
        f.write("// The upgrade test's package.\n")
    with open(os.path.join(debian, "ports.conf"), "a") as f:
        f.write("# The upgrade test's package.\n")
    out = os.path.join(work, "newer")
    build = run([sys.executable, args.make_deb, "--version", version, "--source", args.source,
                 "--out", out, "--debian", debian] + sum((["--program", p] for p in args.program),
                                                         []))
    if build.returncode != 0:
        raise SystemExit("make_deb for %s failed: %s" % (version, build.stderr))
    return os.path.join(out, os.path.basename(args.deb).replace(args.version, version)), debian


def lifecycle(f, args, programs):
    root = Root(os.path.join(args.work, "root"), args.deb)
    hub = "tavro-hub" in programs
    step = root.dpkg("--install", args.deb)
    f.check("install", step.returncode == 0, "dpkg --install: " + step.stdout + step.stderr)
    check_installed(f, "install", root, args.deb, args.version, programs)

    newer_version = args.version + "+upgrade1"
    f.check("upgrade", run(["dpkg", "--compare-versions", newer_version, "gt", args.version])
            .returncode == 0, newer_version + " is not higher")
    newer, newer_parts = newer_package(args, args.work, newer_version)
    # The user sets the token; ports.conf they leave as it came.
    mine = None
    if hub:
        with open(root.file(HUB_CONFIG)) as conf:
            mine = conf.read().replace('"token": ""', '"token": "%s"' % TOKEN)
        with open(root.file(HUB_CONFIG), "w") as conf:
            conf.write(mine)
    # A conffile both sides changed would be asked about; confold is the
    # answer an unattended upgrade gives.
    step = root.dpkg("--force-confold", "--install", newer)
    f.check("upgrade", step.returncode == 0, "dpkg --install newer: " + step.stdout + step.stderr)
    check_installed(f, "upgrade", root, newer, newer_version, programs,
                    (HUB_CONFIG,) if hub else ())
    if hub:
        f.check("upgrade", read(root.file(HUB_CONFIG), "r") == mine,
                "the user's hub.json was not kept")
        f.check("upgrade", read(root.file(HUB_CONFIG + ".dpkg-dist")) ==
                read(os.path.join(newer_parts, "hub.json")),
                "the newer hub.json is not beside it as hub.json.dpkg-dist")
        f.check("upgrade", read(root.file(PORTS_FILE)) == read(os.path.join(newer_parts, "ports.conf")),
                "the untouched ports.conf was not replaced by the newer one")
        f.check("upgrade", read(root.file("etc/passwd"), "r").count(USER + ":") == 1,
                "the user was added twice")

    step = root.dpkg("--remove", PACKAGE)
    f.check("remove", step.returncode == 0, "dpkg --remove: " + step.stdout + step.stderr)
    # A package without conffiles leaves nothing for dpkg to remember.
    f.check("remove", root.status().startswith("deinstall ok config-files") if hub else
            root.status() == "not known", "status " + root.status())
    changed, gone = root.changed()
    allowed = set()
    if hub:
        allowed = {"etc/tavro", HUB_CONFIG, HUB_CONFIG + ".dpkg-dist", PORTS_FILE}
        allowed |= set(BASE_ACCOUNTS) | set(ACCOUNT_BACKUPS)
        # Enabled and masked, as deb-systemd-helper keeps it for a removed
        # package whose conffiles stay.
        allowed |= {"etc/systemd/system/multi-user.target.wants",
                    "etc/systemd/system/multi-user.target.wants/tavro-hub.service",
                    "etc/systemd/system/tavro-hub.service"}
        allowed |= {p for p in changed if p.startswith("var/lib/systemd/deb-systemd-helper-")}
        f.check("remove", root.account("passwd", USER) is not None, "the user went on remove")
        for path in (HUB_CONFIG, PORTS_FILE):
            f.check("remove", os.path.exists(root.file(path)), path + " went on remove")
    f.check("remove", changed <= allowed and not gone,
            "left after remove beyond the conffiles: %s, gone: %s" % (sorted(changed - allowed),
                                                                      sorted(gone)))
    purge(f, root)


def purge(f, root):
    step = root.dpkg("--purge", PACKAGE)
    f.check("purge", step.returncode == 0, "dpkg --purge: " + step.stdout + step.stderr)
    f.check("purge", root.status() in ("not known", "unknown ok not-installed "),
            "status " + root.status())
    changed, gone = root.changed()
    f.check("purge", changed <= set(ACCOUNT_BACKUPS) and not gone,
            "left after purge: %s, gone: %s" % (sorted(changed - set(ACCOUNT_BACKUPS)),
                                                sorted(gone)))


# ---------------------------------------------------------------- programs


class Program:
    """A program of the root whose output lines are read as they come."""

    def __init__(self, args, **kwargs):
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, text=True, **kwargs)
        self.lines, self.seen = queue.Queue(), []
        threading.Thread(target=self._pump, daemon=True).start()

    def _pump(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, pattern, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
            m = re.search(pattern, line)
            if m:
                return m
        return None

    def stop(self, timeout=15):
        """SIGTERM, then the exit code (None when it did not end in time)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def output(self):
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                break
            if line is not None:
                self.seen.append(line)
        return "\n".join(self.seen)


def simulator(root, work):
    tape = os.path.join(work, "tape.txt")
    sim = Program([root.file("usr/bin/tavro-sim"), "--tcp", "127.0.0.1:0", "--tape", tape,
                   "--quiet", "--clock", SIM_CLOCK])
    m = sim.wait_for(r"listening on (\S+):(\d+)")
    if not m or not sim.wait_for(r"tavro-sim: ready on"):
        sim.stop()
        raise SystemExit("the packaged simulator did not come up:\n" + sim.output())
    return sim, "%s:%s" % (m.group(1), m.group(2)), tape


def installed_root(f, args, case):
    root = Root(os.path.join(args.work, "root"), args.deb)
    step = root.dpkg("--install", args.deb)
    if not f.check(case, step.returncode == 0, "dpkg --install: " + step.stdout + step.stderr):
        raise SystemExit(1)
    return root


def command_line(root, keys):
    """ExecStart as the unit gives it, its absolute paths inside the root,
    under the unit's user and groups as the root's account files have them
    (as root only: setpriv cannot change users under fakeroot)."""
    (exec_start,) = keys["ExecStart"]
    argv = shlex.split(exec_start.lstrip("-@:+!"))
    argv = [root.file(a.lstrip("/")) if a.startswith("/") else a for a in argv]
    if os.geteuid() != 0:
        return argv, None
    user = root.account("passwd", keys["User"][0])
    groups = [root.account("group", g)[2] for g in keys.get("SupplementaryGroups", [""])[0].split()]
    group = root.account("group", keys["Group"][0])
    return (["setpriv", "--reuid", user[2], "--regid", group[2], "--groups", ",".join(groups),
             "--no-new-privs", "--"] + argv, (int(user[2]), int(group[2])))


def service(f, args, programs):
    root = installed_root(f, args, "service")
    keys = unit_service(root.file(UNIT))
    argv, owner = command_line(root, keys)
    # StateDirectory= and LogsDirectory=, as systemd makes them before the
    # start.
    made = []
    for key, parent in (("StateDirectory", "var/lib/"), ("LogsDirectory", "var/log/")):
        for name in keys.get(key, []):
            folder = root.file(parent + name)
            os.makedirs(folder, exist_ok=True)
            os.chmod(folder, int(keys.get(key + "Mode", ["0755"])[0], 8))
            if owner:
                os.chown(folder, *owner)
            made.append(folder)
    f.check("unit", made, "the unit names no state folder")
    if not owner:
        print("NOTE [service] not root: the hub runs as this user, not as " + USER)

    # As installed, the hub refuses to start, and says why.
    refused = run(argv, timeout=20)
    f.check("no token", refused.returncode == 2, "exit code %d, expected 2" % refused.returncode)
    f.check("no token", "token" in refused.stdout + refused.stderr,
            "the refusal does not name the token: " + refused.stdout + refused.stderr)

    shipped = read(root.file(HUB_CONFIG), "r")
    config = json.loads(strip_comments(shipped))
    sim, address, tape = simulator(root, args.work)
    hub = None
    try:
        config.update(token=TOKEN, listen="127.0.0.1:0", registers={"front": {"port": address}},
                      journal=root.file(config["journal"].lstrip("/")))
        # Written in place, so that the file keeps the rights postinst gave.
        with open(root.file(HUB_CONFIG), "w") as conf:
            json.dump(config, conf, indent=2, ensure_ascii=False)
        hub = Program(argv)
        m = hub.wait_for(r"tavro-hub: listening on (\S+):(\d+)")
        if not f.check("start", m, "the hub did not listen:\n" + hub.output()):
            return
        url = "http://%s:%s/registers/front/receipts" % (m.group(1), m.group(2))
        curl = ["curl", "-sS", "--max-time", "20", "-X", "POST", url, "-H",
                "Authorization: Bearer " + TOKEN, "-H", "Idempotency-Key: packaged-sale-1", "-H",
                "Content-Type: application/json", "--data-binary", json.dumps(RECEIPT)]
        answers = []
        for _ in range(2):
            out = run(curl, timeout=30)
            f.check("receipt", out.returncode == 0, "curl: " + out.stderr)
            try:
                answers.append(json.loads(out.stdout))
            except ValueError:
                f.check("receipt", False, "not JSON: " + out.stdout)
        if answers:
            f.check("receipt", answers[0].get("outcome") == "closed" and
                    answers[0].get("receipt_number"), "the answer: %s" % answers[0])
            # The same key again is the earlier answer, marked as replayed.
            f.check("receipt", len(answers) == 2 and answers[1] == dict(answers[0], replayed=True),
                    "the same key answered %s" % answers)
        printed = read(tape, "r") if os.path.exists(tape) else ""
        f.check("receipt", printed.count("Молоко") == 1,
                "the tape shows the item %d times:\n%s" % (printed.count("Молоко"), printed))
        journal = config["journal"]
        f.check("journal", os.path.isdir(journal) and os.listdir(journal),
                "no journal in the state folder " + journal)
        if owner and os.path.isdir(journal):
            f.check("journal", os.stat(journal).st_uid == owner[0], "the journal is not the user's")
    finally:
        code = hub.stop() if hub else None
        sim.stop()
    if hub:
        output = hub.output()
        f.check("stop", code == 0 and "tavro-hub: stopped" in output,
                "SIGTERM ended the hub with %s:\n%s" % (code, output))
    step = root.dpkg("--purge", PACKAGE)
    f.check("purge", step.returncode == 0, "dpkg --purge: " + step.stdout + step.stderr)
    for folder in made:
        f.check("purge", not os.path.exists(folder), folder + " survived the purge")
    changed, gone = root.changed()
    f.check("purge", changed <= set(ACCOUNT_BACKUPS) and not gone,
            "left after purge: %s" % sorted(changed - set(ACCOUNT_BACKUPS)))


def cli(f, args, programs):
    root = installed_root(f, args, "cli")
    sim, address, tape = simulator(root, args.work)
    try:
        tool = root.file("usr/bin/tavro-cli")
        direct = run([tool, "--port", address, "status"], timeout=30)
        f.check("by address", direct.returncode == 0, "tavro-cli status: " + direct.stdout +
                direct.stderr)
        # A user's ports file, in the form of the installed one.
        config = os.path.join(args.work, "config")
        os.makedirs(os.path.join(config, "tavro"), exist_ok=True)
        with open(os.path.join(config, "tavro", "ports.conf"), "w") as out:
            out.write(read(root.file(PORTS_FILE), "r") + "COM7 = %s\n" % address)
        mapped = run([tool, "--port", "7", "status"], timeout=30,
                     env=dict(os.environ, XDG_CONFIG_HOME=config))
        f.check("by number", mapped.returncode == 0, "tavro-cli --port 7 status: " + mapped.stdout +
                mapped.stderr)
        f.check("by number", direct.stdout == mapped.stdout,
                "the two answers differ:\n%s\n%s" % (direct.stdout, mapped.stdout))
    finally:
        sim.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--part", required=True, choices=("lint", "lifecycle", "service", "cli"))
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--make-deb", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--program", action="append", default=[])
    args = parser.parse_args()
    programs = args.programs.split(",")
    needs = {"service": "tavro-hub", "cli": "tavro-cli"}.get(args.part)
    if needs and needs not in programs:
        print("this part waits for the native %s: the package does not carry it" % needs)
        return 1
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    tempfile_dir.base = args.work
    f = Failures()
    {"lint": lint, "lifecycle": lifecycle, "service": service, "cli": cli}[args.part](f, args,
                                                                                  programs)
    return f.exit_code("deb_package." + args.part)


if __name__ == "__main__":
    sys.exit(main())
