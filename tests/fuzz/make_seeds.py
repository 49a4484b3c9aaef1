#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/: a few
inputs per target in the layout its entry point reads (the comment at the
top of each *_fuzz.cpp), so a short run starts from real exchanges rather
than from nothing. Run again after changing a layout; the files are kept in
the repository."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def text(s):
    b = s.encode("cp866")
    return [len(b)] + list(b)


# Data of a status answer: S0, S1, serial number and date, fiscal number,
# four counted texts, firmware version (ЖМ-01 in code page 866).
status_data = ([0x00, 0x10] + list("ТС00000001 221226".encode("cp866")) + [0] * 7 +
               list(b"3600000001") + [3] + list(b"abc") + [0, 0, 1, 0x41] +
               list("ЖМ-01".encode("cp866")))

# ---- driver_answer: op, setup, args, answer --------------------------------
ops = {"GetStatus": 0, "GetDateTime": 1, "ReadMemory": 2, "GetCashSum": 3, "SendCommand": 4,
       "SaleItem": 5, "Payment": 6, "CashIn": 9, "Reports": 17}


def frame(status1=0, error=0, status3=0, data=(), mode=0, spoil=0, cut=None):
    out = [mode, status1, error, status3, len(data)] + list(data) + [spoil]
    if spoil & 0x80:
        out.append(cut)
    return out


sale_args = list(struct.pack("<I", 1000)) + [3] + list(struct.pack("<i", 1250)) + [0x81] + \
    list(struct.pack("<I", 7)) + [0] + text("Хлеб")
payment_args = [0] + list(struct.pack("<I", 5000)) + text("")
write("driver_answer", "status_ok", [ops["GetStatus"], 1] + frame(data=status_data))
write("driver_answer", "status_error_bits", [ops["GetStatus"], 1] + frame(0x02, 2, 0, status_data))
write("driver_answer", "date_raw", [ops["GetDateTime"], 1, 0, 1, 9, 0x06, 0x10, 0x02, 0x0F, 0x01,
                                    0, 0, 0, 0x25, 0x12, 0x26, 0xB7, 0x10, 0x03][:19])
write("driver_answer", "memory_truncated", [ops["ReadMemory"], 1, 0x1D, 0x30, 0x10, 30] +
      frame(data=[1] * 30, spoil=0x80, cut=20))
write("driver_answer", "sale_payment_status", [ops["SaleItem"], 1] + sale_args + frame() +
      [ops["Payment"], 1] + payment_args + frame(error=39) +
      [ops["GetStatus"], 1] + frame(data=status_data))
write("driver_answer", "cashin_nak", [ops["CashIn"], 0] + list(struct.pack("<i", 100)) +
      frame(mode=2))
write("driver_answer", "xreport_syn", [ops["Reports"], 1, 0, 0, 0] + frame(spoil=0x40 | 0x08 | 0x30))
write("driver_answer", "badseq_oversize", [ops["GetCashSum"], 2] + frame(data=[5] * 40, spoil=1) +
      [ops["GetCashSum"], 2] + frame(data=[0xFF] * 250, mode=8))
# A register stuck sending SYN, each byte 2.5 s apart: past the keep-alive limit.
write("driver_answer", "endless_syn", [ops["GetStatus"], 1, 0x07, 1, 0x16])
write("driver_answer", "reopen_writefail", [ops["GetStatus"], 0x14] + frame() +
      [ops["GetStatus"], 0x70] + frame())

# ---- status_answer: the answer data ----------------------------------------
write("status_answer", "full", status_data)
write("status_answer", "no_version", status_data[:40])
write("status_answer", "long_counts", status_data[:36] + [200, 1, 2])

# ---- companion_values: count byte, container -------------------------------
write("companion_values", "rates", [6] + list(struct.pack("<6i", 2000, 1000, 0, 0, 500, 0)))
write("companion_values", "registers", [12] + list(struct.pack("<12i", *range(1, 13))))
write("companion_values", "short", [6, 1, 2, 3])
write("companion_values", "missing", [0x86])


# ---- simulator (sim_session starts with a byte that picks the firmware) ----------------------------------------------------------------
def stuffed(body):
    out = [0x10, 0x02]
    for b in body + [(-sum(body)) & 0xFF]:
        out += [b, 0x10] if b == 0x10 else [b]
    return out + [0x10, 0x03]


def request(seq, cmd, data=()):
    return stuffed([seq, cmd] + list(data))


item = list(struct.pack("<I", 1000))[:3] + [3] + list(struct.pack("<i", 1250)) + [0x81] + \
    text("Хлеб") + list(struct.pack("<I", 7))
pay = [0] + list(struct.pack("<I", 5000)) + [0]
write("sim_request_reader", "status", request(15, 0x00))
write("sim_request_reader", "sale", request(16, 0x12, item))
write("sim_request_reader", "garbage_and_broken", [0x41, 0x10, 0x41] + request(17, 0x00)[:-3] +
      request(18, 0x21) + [0x10, 0x02, 0x10, 0x10, 0x05])


def control(line):
    b = line.encode()
    return [0, len(b)] + list(b)


def sim_request(cmd, data=()):
    return [1, cmd, len(data)] + list(data)


write("sim_session", "sale_receipt", [0] + sim_request(0x12, item) + sim_request(0x14, pay) +
      sim_request(0x1C, [0x1D, 0x30, 0x10, 30]))
write("sim_session", "faults", [1] + control("fault nak cmd=0x12") + sim_request(0x12, item) +
      control("fault error=39 count=2") + sim_request(0x14, pay) + control("fault oversize=300") +
      sim_request(0x00) + control("set paper=out") + sim_request(0x09, [0]) +
      control("fault synlead=3 syn=100 cmd=0x00") + sim_request(0x00))
write("sim_session", "cash_reports", [2] + sim_request(0x10, list(struct.pack("<i", 10000))) +
      sim_request(0x18, list(struct.pack("<i", 500))) + sim_request(0x0D, [0]) +
      [2, 5, 0x10, 0x02, 0x01, 0x00, 0x10])
