#!/usr/bin/env python3
"""The parameters of the put accessors carry no name in the built type
library. Read from the function records of the library file itself:
GetNames answers by DISPID, and where a get half shares a put's DISPID it
answers with the get's names, so it cannot show the put's own record.

usage: put_parameter_names.py VUDAdaza.tlb
"""
import struct
import sys

TYPE_RECORD = 0x64
SEGMENTS = 15
TYPE_SEG, NAME_SEG = 0, 7
INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 2, 4, 8

# Every put accessor of the library: interface, property.
PUTS = {
    ("IFiscalPrinter", "Time"), ("IFiscalPrinter", "Date"), ("IFiscalPrinter", "HeadText"),
    ("IFiscalPrinter", "BottomText"), ("IFiscalPrinter", "PrintSingleQuantity"),
    ("IFiscalPrinter", "BaudRate"), ("ITaxes", "TaxType"),
}


def functions(data):
    """(interface, member, invoke kind, [parameter name or None]) of every
    function record of the library."""
    if data[:4] != b"MSFT":
        sys.exit("not an MSFT type library")
    varflags, count = struct.unpack_from("<i", data, 0x14)[0], struct.unpack_from("<i", data, 0x20)[0]
    directory = 0x54 + (4 if varflags & 0x100 else 0) + 4 * count
    segments = [struct.unpack_from("<ii", data, directory + 16 * i) for i in range(SEGMENTS)]
    types_at, names_at = segments[TYPE_SEG][0], segments[NAME_SEG][0]

    def name(offset):
        if offset < 0:
            return None
        length = struct.unpack_from("<I", data, names_at + offset + 8)[0] & 0xFF
        return data[names_at + offset + 12:names_at + offset + 12 + length].decode("latin-1")

    for index in range(count):
        record = types_at + index * TYPE_RECORD
        block = struct.unpack_from("<i", data, record + 0x04)[0]
        funcs = struct.unpack_from("<i", data, record + 0x18)[0] & 0xFFFF
        if funcs == 0 or block < 0:
            continue
        owner = name(struct.unpack_from("<i", data, record + 0x34)[0])
        # The block: its size, the records, then the member ids, the names
        # and the offsets of the records, one per member.
        size = struct.unpack_from("<i", data, block)[0]
        names = block + 4 + size + 4 * funcs
        offsets = names + 4 * funcs
        for i in range(funcs):
            at = block + 4 + struct.unpack_from("<i", data, offsets + 4 * i)[0]
            length = struct.unpack_from("<i", data, at)[0] & 0xFFFF
            invoke = (struct.unpack_from("<i", data, at + 16)[0] >> 3) & 0xF
            params = struct.unpack_from("<H", data, at + 20)[0]
            # Each parameter: type, name offset, flags; the last 12 bytes each.
            first = at + length - 12 * params
            yield (owner, name(struct.unpack_from("<i", data, names + 4 * i)[0]), invoke,
                   [name(struct.unpack_from("<i", data, first + 12 * p + 4)[0]) for p in range(params)])


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    failures = 0
    found = set()
    gets = 0
    for owner, member, invoke, params in functions(data):
        if invoke in (INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF):
            found.add((owner, member))
            if len(params) != 1 or params[0] is not None:
                print("FAIL %s.%s put: parameters %r, expected one without a name" % (owner, member, params))
                failures += 1
        elif invoke == INVOKE_PROPERTYGET:
            gets += 1
            if params != ["Value"]:
                print("FAIL %s.%s get: parameters %r, expected ['Value']" % (owner, member, params))
                failures += 1
    if found != PUTS:
        print("FAIL put accessors %r, expected %r" % (sorted(found), sorted(PUTS)))
        failures += 1
    if gets == 0:
        print("FAIL no get accessor read: the records were not found")
        failures += 1
    if failures:
        return 1
    print("%d put accessors without parameter names, %d get accessors with Value" % (len(found), gets))
    return 0


if __name__ == "__main__":
    sys.exit(main())
