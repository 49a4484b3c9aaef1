#!/usr/bin/env python3
"""Builds the Windows packages from the two build trees: an x64 MSI (both
bitnesses of the server and the technician's tool, registered), an x86 MSI
for 32-bit Windows, and a zip of the same files for copying by hand. A
developer kit (headers, class libraries with import libraries and the
compiler runtime they need, the header generated from the type library) is
an optional feature of the MSIs. The MSIs are made by wixl.

The binaries are shipped stripped; their debugging information goes to
separate files in debug/ beside the packages (and a zip of them), each
binary naming its own by a debug link, for a debugger or a crash dump
taken on a till. The pages of the reference are installed as Markdown and
as HTML rendered here.

usage: make_packages.py --version X.Y.Z --source DIR --win32 DIR --win64 DIR --out DIR
                        [--packages x64,x86,zip]
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import uuid
import zipfile
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import registration  # noqa: E402
import render_docs  # noqa: E402

PRODUCT = "Tavro VUDAdaza"
MANUFACTURER = "Tavro"
FOLDER = "Tavro"
# Each package keeps its upgrade code for ever: a newer package with the same
# code replaces the older one instead of installing beside it.
UPGRADE_CODES = {
    "x64": "{6B1C0F53-52A4-4E8B-9A37-0D6C2E5B7A11}",
    "x86": "{C5E2A8D9-3F17-4B6C-8E21-47A9D0B3F622}",
}
# Component and file identifiers are derived from this, so that the same
# file keeps the same component code from one release to the next.
NAMESPACE = uuid.UUID("3f0e1f7c-6d2b-4c59-9a8e-5b7d2c1e4a90")
X86_ON_64_MESSAGE = ("This package is for 32-bit Windows; on 64-bit Windows install the x64 "
                     "package, which carries the 32-bit server as well.")
# The product's folder in the Start menu.
MENU = "TavroMenu"
# The port the simulator's shortcut listens on (on 127.0.0.1 only).
SIM_TCP_PORT = 4001


def fail(message):
    print("make_packages: " + message, file=sys.stderr)
    sys.exit(1)


def one(pattern):
    found = sorted(glob.glob(pattern, recursive=True))
    if not found:
        fail("missing " + pattern + " (build both bitnesses first)")
    return found[0]


def imported_dlls(objdump, path):
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    return re.findall(r"DLL Name: (\S+)", out)


def runtime_closure(objdump, bin_dir, roots):
    """The DLLs of the build's bin directory that the roots need, roots
    included: the class libraries and the compiler runtime under them."""
    wanted, todo = [], list(roots)
    while todo:
        name = todo.pop(0)
        if name.lower() in (w.lower() for w in wanted):
            continue
        path = os.path.join(bin_dir, name)
        if not os.path.exists(path):
            continue  # a system library
        wanted.append(name)
        todo += imported_dlls(objdump, path)
    return wanted


def tree(top, relative_to):
    """Every file under top, as (source path, path relative to relative_to)."""
    out = []
    for root, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for f in sorted(files):
            if f.startswith(".") or f.endswith("~"):
                continue
            path = os.path.join(root, f)
            out.append((path, os.path.relpath(path, relative_to)))
    return out


class Stage:
    """The files the packages carry that the build trees do not hold as
    they are shipped: stripped binaries, rendered pages, the generated
    identifiers without the build machine's paths."""

    def __init__(self, out_dir, source, builds):
        self.dir = os.path.join(out_dir, "stage")
        self.debug_dir = os.path.join(out_dir, "debug")
        self.source = source
        self.builds = builds
        self.debug_files = []

    def stripped(self, path, arch):
        """A copy of path without debugging information, which goes to a
        file of its own that the copy names by a debug link."""
        objcopy = {"x64": "x86_64-w64-mingw32-objcopy", "x86": "i686-w64-mingw32-objcopy"}[arch]
        name = os.path.basename(path)
        target = os.path.join(self.dir, "bin", arch, name)
        debug = os.path.join(self.debug_dir, arch, name + ".debug")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.makedirs(os.path.dirname(debug), exist_ok=True)
        subprocess.run([objcopy, "--only-keep-debug", path, debug], check=True)
        # The link is made in the debug file's folder: it records the name
        # alone, which a debugger looks for beside the binary or in its
        # debug folder.
        subprocess.run([objcopy, "--strip-debug", "--strip-unneeded",
                        "--add-gnu-debuglink=" + os.path.basename(debug),
                        os.path.abspath(path), os.path.abspath(target + ".part")],
                       check=True, cwd=os.path.dirname(debug))
        os.replace(target + ".part", target)
        if debug not in self.debug_files:
            self.debug_files.append(debug)
        return target

    def without_build_paths(self, path):
        """A copy of a generated text with the folders of this machine
        taken out of it (widl names the file it read by its full path)."""
        target = os.path.join(self.dir, "include", os.path.basename(path))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        for folder in [self.source] + list(self.builds):
            folder = os.path.abspath(folder)
            text = text.replace(folder + os.sep, "").replace(folder, "")
        # What is left of a path into a build tree goes too: the file's name
        # is all a reader needs.
        text = re.sub(r"[\w./-]*/(VUDAdaza\.idl)", r"\1", text)
        with open(target, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
        return target


class Layout:
    """What each package installs: (source, destination) per folder role.
    Roles: main (the product folder of the package's own bitness) and x86
    (the 32-bit product folder of the x64 package)."""

    def __init__(self, args, stage):
        src, w32, w64 = args.source, args.win32, args.win64
        self.stage = stage
        for path in (os.path.join(w32, "bin", "VUDAdaza.dll"), os.path.join(w64, "bin", "VUDAdaza.dll")):
            if not os.path.exists(path):
                fail("missing " + path + " (build both bitnesses first)")
        binary = lambda build, name, arch: stage.stripped(os.path.join(build, "bin", name), arch)  # noqa: E731
        self.dll32 = binary(w32, "VUDAdaza.dll", "x86")
        self.dll64 = binary(w64, "VUDAdaza.dll", "x64")
        self.cli32 = binary(w32, "tavro-cli.exe", "x86")
        self.cli64 = binary(w64, "tavro-cli.exe", "x64")
        self.sim = binary(w32, "tavro-sim.exe", "x86")
        self.tlb32 = one(os.path.join(w32, "**", "tlb", "VUDAdaza.tlb"))
        self.tlb64 = one(os.path.join(w64, "**", "tlb", "VUDAdaza.tlb"))
        header_dir = os.path.dirname(one(os.path.join(w64, "**", "tlb", "VUDAdaza_h.h")))
        try:
            with open(registration.idl_path(src), encoding="utf-8") as f:
                self.idl_text = f.read()
        except FileNotFoundError as e:
            fail(str(e))

        # The files every package carries beside the binaries. The README is
        # the one for whoever installed the package; the pages of the tree
        # keep their places in it, so that their relative links work in the
        # repository and installed alike.
        docs = [(os.path.join(src, "packaging", "installed", "README.md"), "README.md"),
                (os.path.join(src, "sim", "README.md"), os.path.join("sim", "README.md")),
                (os.path.join(src, "driver", "README.md"), os.path.join("driver", "README.md"))]
        if os.path.isdir(os.path.join(src, "docs")):
            docs += tree(os.path.join(src, "docs"), src)
        docs += tree(os.path.join(src, "examples"), src)
        pages = [(s, d) for s, d in docs if d.endswith(".md")]
        docs += render_docs.render(pages, os.path.join(stage.dir, "html"))
        self.common = docs + [(self.sim, "tavro-sim.exe")]
        # The technician's console, in the package of its bitness when the
        # build made it.
        self.hub = {}
        self.hub_config = os.path.join(src, "packaging", "installed", "hub.json")
        for arch, build in (("x64", w64), ("x86", w32)):
            hub = os.path.join(build, "bin", "tavro-hub.exe")
            self.hub[arch] = stage.stripped(hub, arch) if os.path.exists(hub) else None

        headers = tree(os.path.join(src, "obrin", "include"), os.path.join(src, "obrin"))
        headers += tree(os.path.join(src, "velk", "include"), os.path.join(src, "velk"))
        headers = [(s, os.path.join("sdk", d)) for s, d in headers]
        headers += [(stage.without_build_paths(os.path.join(header_dir, f)), os.path.join("sdk", "include", f))
                    for f in ("VUDAdaza_h.h", "VUDAdaza_i.c")]
        self.sdk_headers = headers
        self.sdk32 = self._sdk_libs(w32, "i686-w64-mingw32-objdump", "x86")
        self.sdk64 = self._sdk_libs(w64, "x86_64-w64-mingw32-objdump", "x64")

    def _sdk_libs(self, build, objdump, name):
        bin_dir, lib_dir = os.path.join(build, "bin"), os.path.join(build, "lib")
        dlls = runtime_closure(objdump, bin_dir, ["Obrin.dll", "Velk.dll"])
        out = [(self.stage.stripped(os.path.join(bin_dir, d), name), os.path.join("sdk", name, d))
               for d in dlls]
        for lib in ("libObrin.dll.a", "libVelk.dll.a"):
            out.append((os.path.join(lib_dir, lib), os.path.join("sdk", name, lib)))
        for s, _ in out:
            if not os.path.exists(s):
                fail("missing " + s)
        return out


def ident(*parts):
    return "i" + uuid.uuid5(NAMESPACE, "/".join(parts)).hex[:24]


def guid(*parts):
    return "{%s}" % str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def windows_name(path):
    return path.replace("/", "\\")


class Wxs:
    """The WiX source of one MSI."""

    def __init__(self, arch, version, base):
        # wixl takes file sources relative to its working folder, which is base.
        self.arch, self.version, self.base = arch, version, base
        self.dirs = {}        # (root, relative dir) -> directory id
        self.components = {}  # feature -> [component xml]
        self.kept = []        # (component id, its attributes) of the shop's own files

    def directory(self, root, rel):
        rel = os.path.dirname(rel)
        return self.dirs.setdefault((root, rel), ident(self.arch, root, rel))

    def file_component(self, feature, root, source, dest, win64, extra="", kept=False):
        """kept: the shop's own file once installed (a configuration): never
        overwritten by a repair or an upgrade, and left at removal."""
        cid = ident(self.arch, "component", root, dest)
        fid = ident(self.arch, "file", root, dest)
        if kept:
            # wixl drops NeverOverwrite and Permanent: build_msi sets them.
            self.kept.append((cid, 256 if win64 else 0))
        xml = ('<Component Id="%s" Guid="%s"%s>\n'
               '  <File Id="%s" Name=%s Source=%s KeyPath="yes"/>\n%s</Component>\n') % (
            cid, guid(self.arch, root, dest), ' Win64="yes"' if win64 else "", fid,
            quoteattr(os.path.basename(dest)), quoteattr(os.path.relpath(source, self.base)), extra)
        self.components.setdefault(feature, []).append((cid, self.directory(root, dest), xml))
        return fid

    def menu_component(self, feature, shortcuts):
        """The Start-menu folder with shortcuts to installed files:
        [(name, description, file id, arguments)]. The folder goes again on
        removal."""
        cid = ident(self.arch, "component", "menu")
        xml = '<Component Id="%s" Guid="%s"%s>\n' % (cid, guid(self.arch, "menu"),
                                                     ' Win64="yes"' if self.arch == "x64" else "")
        for name, description, fid, arguments in shortcuts:
            xml += self.shortcut(name, description, fid, arguments)
        xml += '  <RemoveFolder Id="%s" On="uninstall"/>\n</Component>\n' % ident(self.arch, "menu-folder")
        self.components.setdefault(feature, []).append((cid, MENU, xml))

    def shortcut(self, name, description, fid, arguments=""):
        return ('  <Shortcut Id="%s" Directory="%s" Name=%s Description=%s Target="[#%s]"%s '
                'WorkingDirectory="%s"/>\n') % (
            ident(self.arch, "shortcut", name), MENU, quoteattr(name), quoteattr(description), fid,
            " Arguments=%s" % quoteattr(arguments) if arguments else "", self.dirs[("main", "")])

    def directories_xml(self):
        roots = {"x64": ("ProgramFiles64Folder", "ProgramFilesFolder"),
                 "x86": ("ProgramFilesFolder", None)}[self.arch]
        # Every parent folder of a used folder, in a tree.
        wanted = set(self.dirs)
        for root, rel in list(wanted):
            while rel:
                rel = os.path.dirname(rel)
                wanted.add((root, rel))
        for root, rel in wanted:
            self.dirs.setdefault((root, rel), ident(self.arch, root, rel))

        def children(root, rel):
            out = ""
            for r, sub in sorted(wanted):
                if r == root and sub and os.path.dirname(sub) == rel:
                    out += '<Directory Id="%s" Name=%s>%s</Directory>' % (
                        self.dirs[(r, sub)], quoteattr(os.path.basename(sub)), children(root, sub))
            return out

        xml = '<Directory Id="ProgramMenuFolder"><Directory Id="%s" Name="%s"/></Directory>' % (
            MENU, FOLDER)
        if ("data", "") in wanted:
            # C:\ProgramData\Tavro: the hub's configuration and journal.
            xml += '<Directory Id="CommonAppDataFolder"><Directory Id="%s" Name="%s"/></Directory>' % (
                self.dirs[("data", "")], FOLDER)
        for role, folder in zip(("main", "x86"), roots):
            if folder is None or (role, "") not in wanted:
                continue
            xml += '<Directory Id="%s"><Directory Id="%s" Name="%s">%s</Directory></Directory>' % (
                folder, self.dirs[(role, "")], FOLDER, children(role, ""))
        return xml

    def text(self):
        features = ""
        titles = {
            "Driver": ("Driver", "The automation server, the technician's tool, the register "
                       "simulator, examples and documentation.", 1, ' Absent="disallow"'),
            "DeveloperKit": ("Developer kit", "Headers and libraries of Obrin and Velk, the "
                             "header of the type library.", 1000, ""),
            "Hub": ("Register hub", "tavro-hub.exe: receipts over HTTP and JSON, as the "
                    "service TavroHub.", 1, ""),
        }
        placed = ""
        for feature, (title, description, level, extra) in titles.items():
            refs = ""
            for cid, directory, xml in self.components.get(feature, []):
                placed += '<DirectoryRef Id="%s">%s</DirectoryRef>\n' % (directory, xml)
                refs += '<ComponentRef Id="%s"/>' % cid
            features += ('<Feature Id="%s" Title=%s Description=%s Level="%d"%s>%s</Feature>\n' % (
                feature, quoteattr(title), quoteattr(description), level, extra, refs))
        condition = ""
        if self.arch == "x86":
            # The message goes to the installer's log (msiexec /l*v) and, in
            # a silent install, nowhere else: the exit code is 1603.
            # Some installers (Wine's among them) show the condition's
            # message in a box and log nothing: the reason is also set as
            # a property just before, which every verbose log lists.
            condition = ('<Condition Message="%s">NOT VersionNT64</Condition>\n'
                         '<CustomAction Id="TavroWhyNot" Property="TAVRO_REFUSED" Value="%s"/>\n'
                         '<InstallExecuteSequence><Custom Action="TavroWhyNot" Before="LaunchConditions">'
                         'VersionNT64</Custom></InstallExecuteSequence>\n'
                         '<InstallUISequence><Custom Action="TavroWhyNot" Before="LaunchConditions">'
                         'VersionNT64</Custom></InstallUISequence>' % (X86_ON_64_MESSAGE, X86_ON_64_MESSAGE))
        return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
<Product Id="*" Name=%s Version="%s" Manufacturer="%s" Language="1049" Codepage="1251"
         UpgradeCode="%s">
<Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine" SummaryCodepage="1251"
         Description=%s Manufacturer="%s"/>
<Media Id="1" Cabinet="tavro.cab" EmbedCab="yes"/>
<MajorUpgrade DowngradeErrorMessage="A newer version of %s is already installed."/>
%s
<Directory Id="TARGETDIR" Name="SourceDir">%s</Directory>
%s%s</Product>
</Wix>
""" % (quoteattr("%s %s (%s)" % (PRODUCT, self.version, self.arch)), self.version, MANUFACTURER,
            UPGRADE_CODES[self.arch], quoteattr(PRODUCT + " driver of the Tavro fiscal register"),
            MANUFACTURER, PRODUCT, condition, self.directories_xml(), placed, features)


HUB_CONFIG = "[CommonAppDataFolder]Tavro\\hub.json"
HUB_SERVICE = (
    '  <ServiceInstall Id="TavroHubService" Name="TavroHub" DisplayName="Tavro register hub"'
    ' Description="Receipts over HTTP and JSON for the Tavro fiscal registers"'
    ' Type="ownProcess" Start="auto" ErrorControl="normal"'
    ' Arguments="--service --config &quot;' + HUB_CONFIG + '&quot;"/>\n'
    '  <ServiceControl Id="TavroHubControl" Name="TavroHub" Stop="both" Remove="uninstall"'
    ' Wait="yes"/>\n')


def formatted(text):
    """A literal text in a formatted column: brackets escaped."""
    return re.sub(r"[\[\]{}]", lambda m: "[\\%s]" % m.group(0), text)


def build_msi(layout, arch, version, out_dir, work):
    wxs = Wxs(arch, version, work)
    lib = registration.TypeLibrary(layout.idl_text, open(
        layout.tlb64 if arch == "x64" else layout.tlb32, "rb").read())
    progid = lambda name: "VUDAdaza." + name  # noqa: E731
    texts = []  # (stand-in, text) of the values that are not plain ASCII

    def register(fid, syskind, with_shared):
        values = [(k, n, formatted(d)) for k, n, d in
                  registration.class_values(lib, progid, "{SHORT}", "{LONG}", syskind)]
        if with_shared:
            values += [(k, n, formatted(d)) for k, n, d in
                       registration.shared_values(lib, progid, "{HELPDIR}")]
        # The library's path as the installed file gives it: [!file] is its
        # short form (8.3), as registration writes it for a path with a blank.
        subst = {"{SHORT}": "[!%s]" % fid, "{LONG}": "[#%s]" % fid, "{HELPDIR}": "[%s]" % (
            wxs.dirs[("main", "")])}
        out = ""
        for key, name, data in values:
            for placeholder, value in subst.items():
                data = data.replace(formatted(placeholder), value)
            if not data.isascii():
                # wixl cannot write other characters: a stand-in now, the
                # text itself once the database has its code page.
                stand_in = "TAVRO-TEXT-%d" % len(texts)
                texts.append((stand_in, data))
                data = stand_in
            out += '  <RegistryValue Root="HKCR" Key=%s%s Type="string" Value=%s/>\n' % (
                quoteattr(formatted(key)), "" if name is None else " Name=%s" % quoteattr(name),
                quoteattr(data))
        return out

    wxs.directory("main", "x")  # the product folder's id first
    if arch == "x64":
        fid64 = ident(arch, "file", "main", "VUDAdaza.dll")
        fid32 = ident(arch, "file", "x86", "VUDAdaza.dll")
        wxs.file_component("Driver", "main", layout.dll64, "VUDAdaza.dll", True,
                           register(fid64, "win64", True))
        wxs.file_component("Driver", "x86", layout.dll32, "VUDAdaza.dll", False,
                           register(fid32, "win32", False))
        wxs.file_component("Driver", "main", layout.cli64, "tavro-cli.exe", True)
        wxs.file_component("Driver", "x86", layout.cli32, "tavro-cli.exe", False)
        wxs.file_component("Driver", "main", layout.tlb64, "VUDAdaza.tlb", True)
        sdk_libs = layout.sdk64 + layout.sdk32
    else:
        fid32 = ident(arch, "file", "main", "VUDAdaza.dll")
        wxs.file_component("Driver", "main", layout.dll32, "VUDAdaza.dll", False,
                           register(fid32, "win32", True))
        wxs.file_component("Driver", "main", layout.cli32, "tavro-cli.exe", False)
        wxs.file_component("Driver", "main", layout.tlb32, "VUDAdaza.tlb", False)
        sdk_libs = layout.sdk32
    fids = {}
    for source, dest in layout.common:
        fids[dest] = wxs.file_component("Driver", "main", source, dest, arch == "x64")
    wxs.menu_component("Driver", [
        ("VUDAdaza reference", "The POS developer's reference", fids[os.path.join("docs", "README.html")], ""),
        ("Read me", "What is where, and how to try it", fids["README.html"], ""),
        ("Register simulator on TCP", "tavro-sim.exe on 127.0.0.1:%d; map a port to it with "
         "tavro-cli port map 7 127.0.0.1:%d" % (SIM_TCP_PORT, SIM_TCP_PORT), fids["tavro-sim.exe"],
         "--tcp %d" % SIM_TCP_PORT),
    ])
    if layout.hub[arch]:
        # The console's shortcut lives with its file, so it is there exactly
        # when the console is.
        hub_fid = ident(arch, "file", "main", "tavro-hub.exe")
        # Its own feature, installed by default and optional: it also
        # registers the service TavroHub, which starts with Windows once its
        # configuration is written (the token is the shop's own: the package
        # carries none), and is stopped and removed with the feature.
        # The console's shortcut opens the configured address in the browser
        # (the hub itself runs as the service).
        console = wxs.shortcut("Technician's console", "The technician's console in the browser",
                               hub_fid, '--console --config "%s"' % HUB_CONFIG)
        wxs.file_component("Hub", "main", layout.hub[arch], "tavro-hub.exe", arch == "x64",
                           console + HUB_SERVICE)
        # The commented example, without a token: the service refuses to
        # start until the shop sets one, and says why.
        wxs.file_component("Hub", "data", layout.hub_config, "hub.json", arch == "x64", kept=True)
    for source, dest in layout.sdk_headers + sdk_libs:
        wxs.file_component("DeveloperKit", "main", source, dest, arch == "x64")

    name = "tavro-vudadaza-%s-%s" % (version, arch)
    source = os.path.join(work, name + ".wxs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(wxs.text())
    target = os.path.join(out_dir, name + ".msi")
    result = subprocess.run(["wixl", "-a", arch, "-o", os.path.abspath(target), source], cwd=work,
                            capture_output=True,
                            text=True)
    if result.returncode != 0:
        fail("wixl %s (exit %d):\n%s%s" % (source, result.returncode, result.stdout, result.stderr))
    if texts:
        set_texts(target, texts, work)
    remove_on_uninstall(target, ident(arch, "component", "main", "tavro-cli.exe"))
    for cid, attributes in wxs.kept:
        # msidbComponentAttributesPermanent (0x10), NeverOverwrite (0x80).
        query = "UPDATE `Component` SET `Attributes` = %d WHERE `Component` = '%s'" % (
            attributes | 0x10 | 0x80, cid)
        subprocess.run(["msibuild", target, "-q", query], check=True)
    return target


# Keys the product or its tool creates outside its own registration, and
# what removal does with each: the per-user log switch goes whole (a
# reinstall must not start logging again); the port-mapping keys go only
# when empty, as their values are the technician's mappings. Log files and
# the machine-wide log switch, which an administrator sets by hand, stay.
# Root: 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE. Name "-": the key with
# all it holds; no name and no value: the key when it is empty.
UNINSTALL_KEYS = [
    ("LogSwitch", 1, "Software\\VUDAdaza\\Log", "-"),
    ("UserPorts", 1, "Software\\VUDAdaza\\Ports", None),
    ("MachinePorts", 2, "Software\\VUDAdaza\\Ports", None),
    ("UserTop", 1, "Software\\VUDAdaza", None),
    ("MachineTop", 2, "Software\\VUDAdaza", None),
]


def remove_on_uninstall(msi, component):
    """Rows of the Registry table that wixl cannot write, for the keys of
    UNINSTALL_KEYS, in the component of the technician's tool."""
    for row, root, key, name in UNINSTALL_KEYS:
        # (A column left out is null: the SQL of msibuild has no NULL.)
        if name:
            query = ("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) "
                     "VALUES ('tavro%s', %d, '%s', '%s', '%s')") % (row, root, key, name, component)
        else:
            query = ("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Component_`) "
                     "VALUES ('tavro%s', %d, '%s', '%s')") % (row, root, key, component)
        subprocess.run(["msibuild", msi, "-q", query], check=True)


def set_texts(msi, texts, work):
    """Gives the database the code page of its texts (Windows-1251, as the
    type library's help string is Russian) and puts the texts in place of
    their stand-ins."""
    codepage = os.path.join(work, "_ForceCodepage.idt")
    with open(codepage, "w") as f:
        f.write("\n\n1251\t_ForceCodepage\n")
    subprocess.run(["msibuild", msi, "-i", codepage], check=True)
    for stand_in, text in texts:
        text.encode("cp1251")  # fails loudly on a character the code page lacks
        query = "UPDATE `Registry` SET `Value` = '%s' WHERE `Value` = '%s'" % (
            text.replace("'", "''"), stand_in)
        subprocess.run(["msibuild", msi, "-q", query], check=True)


def build_zip(layout, version, out_dir):
    """The x64 package's files for copying by hand, laid out as it installs
    them: the product folder, with the 32-bit server and tool in x86/."""
    top = "tavro-vudadaza-%s" % version
    entries = [(layout.dll64, "VUDAdaza.dll"), (layout.cli64, "tavro-cli.exe"),
               (layout.tlb64, "VUDAdaza.tlb"), (layout.dll32, "x86/VUDAdaza.dll"),
               (layout.cli32, "x86/tavro-cli.exe")]
    entries += layout.common + layout.sdk_headers + layout.sdk64 + layout.sdk32
    if layout.hub["x64"]:
        entries.append((layout.hub["x64"], "tavro-hub.exe"))
    target = os.path.join(out_dir, top + ".zip")
    temp = target + ".part"
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as z:
        for source, dest in entries:
            z.write(source, top + "/" + dest.replace(os.sep, "/"))
    os.replace(temp, target)
    return target


def build_debug_zip(stage, version, out_dir):
    """The debug files of the shipped binaries, by bitness, for whoever
    reads a crash of a till."""
    target = os.path.join(out_dir, "tavro-vudadaza-%s-debug.zip" % version)
    temp = target + ".part"
    with zipfile.ZipFile(temp, "w", zipfile.ZIP_DEFLATED) as z:
        for path in sorted(stage.debug_files):
            z.write(path, os.path.relpath(path, stage.debug_dir).replace(os.sep, "/"))
    os.replace(temp, target)
    return target


def size(n):
    return "%.1f MB" % (n / 1e6) if n >= 1e5 else "%d kB" % ((n + 999) // 1000)


def main():
    parser = argparse.ArgumentParser()
    for option in ("version", "source", "win32", "win64", "out"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--packages", default="x64,x86,zip")
    args = parser.parse_args()
    if not re.fullmatch(r"\d{1,3}\.\d{1,3}\.\d{1,5}", args.version):
        fail("version %r is not MAJOR.MINOR.BUILD" % args.version)
    if not os.path.exists(os.path.join(args.win32, "bin", "VUDAdaza.dll")):
        # A 64-bit build on its own: the packages need the 32-bit tree too.
        print("make_packages: no 32-bit build in %s; packages not made (cmake/build-all.sh "
              "builds both)" % args.win32)
        return
    os.makedirs(args.out, exist_ok=True)
    stage = Stage(args.out, args.source, (args.win32, args.win64))
    layout = Layout(args, stage)
    # The WiX sources stay beside the packages, for a look at what they hold.
    work = os.path.join(args.out, "wxs")
    os.makedirs(work, exist_ok=True)
    for package in args.packages.split(","):
        if package in ("x64", "x86"):
            made = build_msi(layout, package, args.version, args.out, work)
        elif package == "zip":
            made = build_zip(layout, args.version, args.out)
        else:
            fail("unknown package " + package)
        print("package: %s (%s)" % (made, size(os.path.getsize(made))))
    debug = build_debug_zip(stage, args.version, args.out)
    print("debug files: %s (%s, not shipped)" % (debug, size(os.path.getsize(debug))))


if __name__ == "__main__":
    main()
