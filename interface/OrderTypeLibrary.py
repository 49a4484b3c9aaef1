#!/usr/bin/env python3
"""Finishes a widl-made type library (MSFT format): puts its type entries
into a given order and gives enumeration members their help strings.

widl stores an interface when it is first used, so ITaxes and IDayRegisters,
the types of two IFiscalPrinter properties, would follow IFiscalPrinter
instead of standing where the library publishes them. Tools that list a
library by index see that order, so it is fixed here: the type records are
permuted and every reference to a type of this library (a type offset) is
renumbered. References into imported libraries are odd numbers and stay.

widl accepts no attributes on enumeration members, so their help strings
are written in the IDL as a comment after the member,
    ttTavroNDS = 0,  // helpstring("...")
and added to the member's record here.

usage: OrderTypeLibrary.py IN.tlb IN.idl OUT.tlb NAME...   (every type, in order)
The IDL is the one widl read (in the code page of the library's strings).
"""
import re
import struct
import sys

TYPE_RECORD = 0x64
SEGMENTS = 15
TYPE_SEG, REF_SEG, GUID_SEG, NAME_SEG, TYPEDESC_SEG = 0, 3, 5, 7, 9
VT_USERDEFINED = 0x1D
TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS = 3, 4, 5


def fail(message):
    sys.exit("OrderTypeLibrary: " + message)


def order(data, wanted):
    data = bytearray(data)
    if data[:4] != b"MSFT":
        fail("not an MSFT type library")
    varflags, count = struct.unpack_from("<i", data, 0x14)[0], struct.unpack_from("<i", data, 0x20)[0]
    directory = 0x54 + (4 if varflags & 0x100 else 0) + 4 * count
    segments = [struct.unpack_from("<iiii", data, directory + 16 * i)[:2] for i in range(SEGMENTS)]
    types_at, types_size = segments[TYPE_SEG]
    names_at = segments[NAME_SEG][0]
    if types_size != count * TYPE_RECORD:
        fail("unexpected size of the type records")

    def type_name(index):
        name_offset = struct.unpack_from("<i", data, types_at + index * TYPE_RECORD + 0x34)[0]
        length = struct.unpack_from("<I", data, names_at + name_offset + 8)[0] & 0xFF
        return data[names_at + name_offset + 12:names_at + name_offset + 12 + length].decode("latin-1")

    stored = [type_name(i) for i in range(count)]
    if sorted(stored) != sorted(wanted):
        fail("the library holds %s, the order names %s" % (stored, wanted))
    new_index = {old: wanted.index(name) for old, name in enumerate(stored)}

    def renumber(value):
        """A type offset of this library gets its new place; anything else stays."""
        if value >= 0 and value % TYPE_RECORD == 0 and value // TYPE_RECORD < count:
            return new_index[value // TYPE_RECORD] * TYPE_RECORD
        return value

    def renumber_at(offset):
        value = struct.unpack_from("<i", data, offset)[0]
        struct.pack_into("<i", data, offset, renumber(value))

    # The base of every interface must be an imported one: a local base would
    # be a type offset in a field that also holds other offsets.
    for i in range(count):
        record = types_at + i * TYPE_RECORD
        kind = struct.unpack_from("<i", data, record)[0] & 0xF
        base = struct.unpack_from("<i", data, record + 0x54)[0]
        if kind in (TKIND_INTERFACE, TKIND_DISPATCH) and not base & 1:
            fail("%s derives from a type of this library" % stored[i])

    at, size = segments[REF_SEG]          # implemented interfaces of coclasses
    for offset in range(at, at + size, 16):
        renumber_at(offset)
    at, size = segments[GUID_SEG]         # GUID -> type
    for offset in range(at, at + size, 24):
        renumber_at(offset + 16)
    at, size = segments[NAME_SEG]         # name -> type
    offset = at
    while offset < at + size:
        renumber_at(offset)
        length = struct.unpack_from("<I", data, offset + 8)[0] & 0xFF
        offset += 12 + ((length + 3) & ~3)
    at, size = segments[TYPEDESC_SEG]     # user-defined types in type descriptions
    for offset in range(at, at + size, 8):
        if struct.unpack_from("<I", data, offset)[0] & 0xFFFF == VT_USERDEFINED:
            renumber_at(offset + 4)

    records = [bytearray(data[types_at + i * TYPE_RECORD:types_at + (i + 1) * TYPE_RECORD]) for i in range(count)]
    for old, record in enumerate(records):
        new = new_index[old]
        kind = struct.unpack_from("<I", record, 0)[0]
        # The upper half of the kind word is the record's own index.
        struct.pack_into("<I", record, 0, (kind & 0xFFFF) | (new << 16))
        data[types_at + new * TYPE_RECORD:types_at + (new + 1) * TYPE_RECORD] = record
    return bytes(data)


MEMBER_HELP = re.compile(rb"^\s*(\w+)\s*=\s*-?\w+\s*,?\s*//\s*helpstring\(\"([^\"]*)\"\)", re.M)
VAR_RECORD = 0x14          # a member record without its optional fields
STRING_SEG = 8


def member_help(idl):
    return {name.decode("ascii"): text for name, text in MEMBER_HELP.findall(idl)}


def add_member_help(data, helps):
    """Extends the records of the named enumeration members by a help
    context (0) and a help string, appended to the string table."""
    data = bytearray(data)
    varflags, count = struct.unpack_from("<i", data, 0x14)[0], struct.unpack_from("<i", data, 0x20)[0]
    directory = 0x54 + (4 if varflags & 0x100 else 0) + 4 * count
    segments = [list(struct.unpack_from("<iiii", data, directory + 16 * i)[:2]) for i in range(SEGMENTS)]
    types_at = segments[TYPE_SEG][0]
    names_at = segments[NAME_SEG][0]
    strings_at, strings_size = segments[STRING_SEG]

    def name_at(offset):
        length = struct.unpack_from("<I", data, names_at + offset + 8)[0] & 0xFF
        return data[names_at + offset + 12:names_at + offset + 12 + length].decode("latin-1")

    # New strings at the end of the string table: a 16-bit length, the
    # bytes, padding to four bytes.
    added = bytearray()
    string_offset = {}
    for name, text in helps.items():
        string_offset[name] = strings_size + len(added)
        entry = struct.pack("<H", len(text)) + text
        added += entry + b"W" * (-len(entry) % 4)

    def shift(position, delta):
        for segment in segments:
            if segment[0] != -1 and segment[0] >= position:
                segment[0] += delta
        for i in range(count):
            at = types_at + i * TYPE_RECORD + 4
            memoffset = struct.unpack_from("<i", data, at)[0]
            if memoffset >= position:
                struct.pack_into("<i", data, at, memoffset + delta)

    done = set()
    for i in range(count):
        record = types_at + i * TYPE_RECORD
        if struct.unpack_from("<i", data, record)[0] & 0xF != 0:   # TKIND_ENUM
            continue
        memoffset = struct.unpack_from("<i", data, record + 4)[0]
        members = struct.unpack_from("<i", data, record + 0x18)[0] >> 16
        records_size = struct.unpack_from("<i", data, memoffset)[0]
        arrays_at = memoffset + 4 + records_size
        names = struct.unpack_from("<%di" % members, data, arrays_at + 4 * members)
        offsets = struct.unpack_from("<%di" % members, data, arrays_at + 8 * members)
        wanted = [name_at(n) in helps for n in names]
        if not any(wanted):
            continue
        new_records = bytearray()
        new_offsets = []
        for k in range(members):
            at = memoffset + 4 + offsets[k]
            info = struct.unpack_from("<I", data, at)[0]
            size = info & 0xFFFF
            body = bytearray(data[at:at + size])
            if wanted[k]:
                if size != VAR_RECORD:
                    fail("member %s already has optional fields" % name_at(names[k]))
                body += struct.pack("<ii", 0, string_offset[name_at(names[k])])
                struct.pack_into("<I", body, 0, (info & 0xFFFF0000) | len(body))
                done.add(name_at(names[k]))
            new_offsets.append(len(new_records))
            new_records += body
        block = (struct.pack("<i", len(new_records)) + new_records
                 + data[arrays_at:arrays_at + 8 * members]
                 + struct.pack("<%di" % members, *new_offsets))
        old_size = 4 + records_size + 12 * members
        data[memoffset:memoffset + old_size] = block
        shift(memoffset + 1, len(block) - old_size)
    if done != set(helps):
        fail("no enumeration member named %s" % sorted(set(helps) - done))

    insert_at = segments[STRING_SEG][0] + strings_size
    data[insert_at:insert_at] = added
    shift(insert_at, len(added))
    segments[STRING_SEG][1] += len(added)
    for i, (offset, size) in enumerate(segments):
        struct.pack_into("<ii", data, directory + 16 * i, offset, size)
    return bytes(data)


def main():
    if len(sys.argv) < 5:
        fail("usage: OrderTypeLibrary.py IN.tlb IN.idl OUT.tlb NAME...")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "rb") as f:
        idl = f.read()
    result = add_member_help(order(data, sys.argv[4:]), member_help(idl))
    with open(sys.argv[3], "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
