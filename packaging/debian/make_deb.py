#!/usr/bin/env python3
"""Builds the Debian package tavro_VERSION_ARCH.deb from the native build
tree with dpkg's own tools: dpkg-shlibdeps for the libraries the programs
need, dpkg-gencontrol for the control file, dpkg-deb for the archive. No
debhelper: the few steps it would take are written out here.

Each program goes in only when the build made it (--program NAME=PATH);
the service, its configuration and the maintainer scripts come with
tavro-hub, the ports file with tavro-hub or tavro-cli. The binaries are
stripped, the man pages made from man/NAME.1 with the program's own --help
text inside, and every file dated from the changelog's top entry, so that
the same tree makes the same package.

usage: make_deb.py --version V --source DIR --out DIR [--debian DIR]
                   [--program NAME=PATH]...
"""
import argparse
import gzip
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

PACKAGE = "tavro"
HERE = os.path.dirname(os.path.abspath(__file__))
DOC = "usr/share/doc/" + PACKAGE
HUB_CONFIG = "etc/tavro/hub.json"
PORTS_FILE = "etc/tavro/ports.conf"
UNIT = "lib/systemd/system/tavro-hub.service"
PROGRAMS = ("tavro-hub", "tavro-cli", "tavro-sim")
# Pages of the tree installed in the documentation folder, under the
# program they are about: (program, page in the tree, name installed).
PAGES = (
    ("tavro-hub", "docs/hub.md", "hub.md"),
    ("tavro-hub", "docs/errors.md", "errors.md"),
    ("tavro-cli", "docs/cli.md", "cli.md"),
    ("tavro-sim", "sim/README.md", "simulator.md"),
)
# Debian compresses documents from this size on.
COMPRESS_FROM = 4096


def fail(message):
    print("make_deb: " + message, file=sys.stderr)
    sys.exit(1)


def run(args, **kwargs):
    try:
        return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout
    except FileNotFoundError:
        fail(args[0] + " not found: run cmake/setup.sh")
    except subprocess.CalledProcessError as e:
        fail(" ".join(args) + " failed:\n" + e.stderr + e.stdout)


def changelog_field(debian, field):
    return run(["dpkg-parsechangelog", "-l", os.path.join(debian, "changelog"), "-S", field]).strip()


def put(root, path, data, mode=0o644):
    target = os.path.join(root, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as out:
        out.write(data)
    os.chmod(target, mode)


def gzipped(data):
    # No name and no time in the header: the same page gives the same bytes.
    return gzip.compress(data, compresslevel=9, mtime=0)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def help_text(program):
    out = subprocess.run([program, "--help"], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        fail(program + " --help gave no text (exit code %d)" % out.returncode)
    return out.stdout


def roff_literal(text):
    """Text as it is inside .nf: backslashes escaped, and a line that begins
    with a dot or an apostrophe kept from being read as a request."""
    lines = []
    for line in text.rstrip("\n").split("\n"):
        line = line.replace("\\", "\\e").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def man_page(debian, name, program, version, date):
    template = read(os.path.join(debian, "man", name + ".1")).decode("utf-8")
    page = (template.replace("@HELP@", roff_literal(help_text(program)))
            .replace("@VERSION@", version).replace("@DATE@", date))
    return gzipped(page.encode("utf-8"))


def strip_into(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    # As dh_strip does: no symbols, no compiler comment, no build notes
    # other than the build id.
    run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note",
         "-o", target, source])
    os.chmod(target, 0o755)


def stage(root, debian, source, programs, version, date):
    """The package's files under root; returns the conffiles."""
    for name, path in programs.items():
        strip_into(path, os.path.join(root, "usr/bin", name))
        put(root, "usr/share/man/man1/%s.1.gz" % name, man_page(debian, name, path, version, date))
    conffiles = []
    if "tavro-hub" in programs:
        put(root, UNIT, read(os.path.join(debian, "tavro-hub.service")))
        put(root, HUB_CONFIG, read(os.path.join(debian, "hub.json")))
        conffiles.append(HUB_CONFIG)
    if "tavro-hub" in programs or "tavro-cli" in programs:
        put(root, PORTS_FILE, read(os.path.join(debian, "ports.conf")))
        conffiles.append(PORTS_FILE)

    put(root, DOC + "/copyright", read(os.path.join(debian, "copyright")))
    put(root, DOC + "/changelog.Debian.gz", gzipped(read(os.path.join(debian, "changelog"))))
    put(root, DOC + "/README.Debian", read(os.path.join(debian, "README.Debian")))
    for program, page, name in PAGES:
        path = os.path.join(source, page)
        if program not in programs or not os.path.exists(path):
            continue
        data = read(path)
        if len(data) >= COMPRESS_FROM:
            put(root, DOC + "/" + name + ".gz", gzipped(data))
        else:
            put(root, DOC + "/" + name, data)
    return ["/" + c for c in conffiles]


def control_files(root, debian, conffiles, with_hub):
    control = os.path.join(root, "DEBIAN")
    os.makedirs(control, mode=0o755)
    if conffiles:
        put(root, "DEBIAN/conffiles", "".join(c + "\n" for c in conffiles).encode())
    if with_hub:
        for script in ("postinst", "prerm", "postrm"):
            put(root, "DEBIAN/" + script, read(os.path.join(debian, script)), 0o755)
    # dpkg keeps its own record of the conffiles' sums; the rest are here
    # for dpkg --verify.
    sums = []
    for top, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if os.path.join(top, d) != control)
        for f in sorted(files):
            path = os.path.relpath(os.path.join(top, f), root)
            if "/" + path not in conffiles:
                sums.append("%s  %s\n" % (hashlib.md5(read(os.path.join(root, path))).hexdigest(),
                                          path))
    put(root, "DEBIAN/md5sums", "".join(sums).encode())


def depends(work, root, programs, with_hub):
    """The substitution variables of the control file: the libraries'
    packages, and the tools the maintainer scripts call."""
    # dpkg-shlibdeps reads the source's control file from debian/ below
    # the folder it runs in.
    binaries = [os.path.join(root, "usr/bin", name) for name in programs]
    shlibs = run(["dpkg-shlibdeps", "-O", "-T/dev/null"] + binaries, cwd=work)
    # useradd, userdel and groupdel are in passwd, which is not essential.
    tools = "passwd" if with_hub else ""
    return shlibs + "tavro:Depends=%s\n" % tools


def build(args):
    debian = os.path.abspath(args.debian)
    version = changelog_field(debian, "Version")
    if version != args.version:
        fail("%s/changelog's top entry is %s, the project's version %s: add an entry for it" %
             (debian, version, args.version))
    epoch = changelog_field(debian, "Timestamp")
    date = run(["date", "-u", "-d", "@" + epoch, "+%Y-%m-%d"]).strip()
    programs = {}
    for item in args.program:
        name, _, path = item.partition("=")
        if name not in PROGRAMS or not os.path.isfile(path):
            fail("--program %s: expected one of %s = a built program" % (item, ", ".join(PROGRAMS)))
        programs[name] = os.path.abspath(path)
    if not programs:
        fail("no program to package")
    with_hub = "tavro-hub" in programs

    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="make_deb.", dir=out) as work:
        root = os.path.join(work, "root")
        os.makedirs(os.path.join(work, "debian"))
        for part in ("control", "changelog"):
            shutil.copy(os.path.join(debian, part), os.path.join(work, "debian", part))
        conffiles = stage(root, debian, args.source, programs, version, date)
        substvars = os.path.join(work, "substvars")
        with open(substvars, "w") as f:
            f.write(depends(work, root, programs, with_hub))
        control_files(root, debian, conffiles, with_hub)
        run(["dpkg-gencontrol", "-p" + PACKAGE, "-ldebian/changelog", "-cdebian/control",
             "-T" + substvars, "-P" + root, "-f" + os.path.join(work, "files"), "-v" + version],
            cwd=work, env=dict(os.environ, LC_ALL="C.UTF-8"))
        for top, dirs, files in os.walk(root):
            for name in dirs + files:
                os.utime(os.path.join(top, name), (int(epoch), int(epoch)), follow_symlinks=False)
        arch = run(["dpkg-architecture", "-qDEB_HOST_ARCH"]).strip()
        deb = os.path.join(out, "%s_%s_%s.deb" % (PACKAGE, version, arch))
        run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, deb],
            env=dict(os.environ, SOURCE_DATE_EPOCH=epoch))
    print("make_deb: " + deb + " (" + ", ".join(sorted(programs)) + ")")
    return deb


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--debian", default=HERE, help="the folder of the package's parts")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH")
    build(parser.parse_args())


if __name__ == "__main__":
    main()
