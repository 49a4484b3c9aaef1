"""What registering VUDAdaza.dll writes under HKEY_CLASSES_ROOT, worked out
from the interface description and the compiled type library, so that the
installer writes the same keys and values as the server's own registration
(and as regsvr32 shows them) and removes exactly those again.

The classes: CLSID\\{clsid} with its description, InprocServer32 (the
library's path, its short form when the path has a blank, and the threading
model), ProgID, Version and Typelib; the ProgID with its description and
CLSID. The type library: Typelib\\{libid}\\<version> with its help string,
the library path per system kind (under the library's locale and the
neutral one), FLAGS and HELPDIR; every dual or
automation interface under Interface\\{iid} with the automation marshaller.
"""
import glob
import os
import re
import struct

# The automation marshaller, which the system registers for every
# automation interface of a type library.
AUTOMATION_MARSHALLER = "{00020424-0000-0000-C000-000000000046}"
# LIBFLAG_FHASDISKIMAGE: the registration of a library loaded from a file.
FLAG_DISK_IMAGE = 0x8

_BLOCK = re.compile(r"\[([^\[\]]*)\]\s*(interface|coclass|library|dispinterface)\s+(\w+)", re.S)


def _attribute(attributes, name):
    m = re.search(r"\b%s\s*\(\s*(\"(?:[^\"\\]|\\.)*\"|[^)]*)\s*\)" % name, attributes)
    if not m:
        return None
    value = m.group(1).strip()
    return value[1:-1] if value.startswith('"') else value


class TypeLibrary:
    """The parts of the interface description that registration writes."""

    def __init__(self, idl_text, tlb_bytes):
        self.classes = []     # (name, clsid, description)
        self.interfaces = []  # (name, iid)
        self.libid = self.version = self.helpstring = None
        for m in _BLOCK.finditer(idl_text):
            attributes, kind, name = m.groups()
            uuid = _attribute(attributes, "uuid")
            if uuid is None:
                continue
            guid = "{%s}" % uuid.upper()
            if kind == "library":
                self.libid = guid
                self.version = _attribute(attributes, "version") or "0.0"
                self.helpstring = _attribute(attributes, "helpstring") or ""
            elif kind == "coclass":
                self.classes.append((name, guid, _attribute(attributes, "helpstring") or ""))
            elif kind == "dispinterface" or re.search(r"\b(dual|oleautomation)\b", attributes):
                self.interfaces.append((name, guid))
        if self.libid is None:
            raise ValueError("no library in the interface description")
        if tlb_bytes[:4] != b"MSFT":
            raise ValueError("not a compiled type library")
        # The version in key names is hexadecimal; the class's Version value
        # is the library version as written.
        major, _, minor = self.version.partition(".")
        self.key_version = "%x.%x" % (int(major), int(minor or 0))
        # The header of the compiled library: its locale and its flags.
        self.lcid, = struct.unpack_from("<I", tlb_bytes, 12)
        self.flags, = struct.unpack_from("<I", tlb_bytes, 28)


def class_values(lib, progid_of, dll_short, dll_long, syskind):
    """The values of one bitness's registration of the library at a path:
    [(key, name or None for the default value, data)]."""
    values = []
    for name, clsid, description in lib.classes:
        key = "CLSID\\" + clsid
        values += [
            (key, None, description),
            (key + "\\InprocServer32", None, dll_short),
            (key + "\\InprocServer32", "ThreadingModel", "Apartment"),
            (key + "\\ProgID", None, progid_of(name)),
            (key + "\\Version", None, lib.version),
            (key + "\\Typelib", None, lib.libid),
        ]
    for name, iid in lib.interfaces:
        key = "Interface\\" + iid
        values += [
            (key, None, name),
            (key + "\\ProxyStubClsid", None, AUTOMATION_MARSHALLER),
            (key + "\\ProxyStubClsid32", None, AUTOMATION_MARSHALLER),
            (key + "\\TypeLib", None, lib.libid),
            (key + "\\TypeLib", "Version", lib.version),
        ]
    # The library's path under its own locale, and under the neutral one,
    # where the marshaller of a client in another apartment looks for it.
    for lcid in sorted({lib.lcid, 0}):
        values.append(("Typelib\\%s\\%s\\%x\\%s" % (lib.libid, lib.key_version, lcid, syskind),
                       None, dll_long))
    return values


def shared_values(lib, progid_of, help_dir):
    """The values both bitnesses share: the program identifiers and the type
    library's own key."""
    values = []
    for name, clsid, description in lib.classes:
        values += [(progid_of(name), None, description), (progid_of(name) + "\\CLSID", None, clsid)]
    key = "Typelib\\%s\\%s" % (lib.libid, lib.key_version)
    values += [
        (key, None, lib.helpstring),
        (key + "\\FLAGS", None, "%d" % (lib.flags | FLAG_DISK_IMAGE)),
        (key + "\\HELPDIR", None, help_dir),
    ]
    return values


def idl_path(source_dir):
    """The interface description, in its folder of its own or beside the server."""
    for folder in ("interface", "server"):
        path = os.path.join(source_dir, folder, "VUDAdaza.idl")
        if os.path.exists(path):
            return path
    raise FileNotFoundError("no VUDAdaza.idl in " + source_dir)


def tlb_path(build_dir):
    found = sorted(glob.glob(os.path.join(build_dir, "**", "tlb", "VUDAdaza.tlb"), recursive=True))
    if not found:
        raise FileNotFoundError("no compiled VUDAdaza.tlb in " + build_dir)
    return found[0]


def load(source_dir, build_dir):
    with open(idl_path(source_dir), encoding="utf-8") as idl, open(tlb_path(build_dir), "rb") as tlb:
        return TypeLibrary(idl.read(), tlb.read())
