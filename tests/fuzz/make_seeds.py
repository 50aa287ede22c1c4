#!/usr/bin/env python3
"""Writes the small seed inputs of the fuzz targets under tests/fuzz/corpus/
from the project's fixtures and example data: data files cut to a few
records, several files joined by the file marker, and quote lines with the
byte that picks their line format. Run from the project root; the output is
committed, so the corpus needs no generator at test time."""
import os
import struct

MARK = b"|QRVFILE|"
OUT = "tests/fuzz/corpus"


def put(target, name, data):
    d = os.path.join(OUT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# MetaStock: MASTER and F<n>.DAT with a few records, the count word kept
# honest for the records left (records + 1 at byte 2 of the header record).
def cut_dat(data, records):
    reclen = len(data) // struct.unpack("<h", data[2:4])[0]
    body = data[: reclen * (records + 1)]
    kept = len(body) // reclen - 1
    return body[:2] + struct.pack("<h", kept + 1) + body[4:]


master = read("examples/data/MASTER")
dats = [cut_dat(read("examples/data/F%d.DAT" % n), 4) for n in range(1, 7)]
put("metastock", "example-six", MARK.join([master] + dats))
put("metastock", "example-one", MARK.join([master, dats[0]]))
put("metastock", "master-only", master)
put("metastock", "truncated-master", master[:80] + MARK + dats[0])

# CP: 26-byte records, four files.
pro = "tests/e2e/cases/update/cp_days/input/DATA1/"
pros = [read(pro + n)[: 26 * 5] for n in ("IBM.PRO", "AAPL.PRO", "GE.PRO", "DEC.PRO")]
put("cp", "four", MARK.join(pros))
put("cp", "one-cut", pros[0][:40])

# TT: a 16-byte header, then 16-byte records.
ttd = "tests/e2e/cases/update/tt_days/input/DATA1/"
tts = [read(ttd + n)[: 16 * 6] for n in ("IBM.TTD", "AAPL.TTD", "GE.TTD", "MSFT.TTD")]
put("tt", "four", MARK.join(tts))
put("tt", "header-only", tts[0][:16])


# Symbol index: QRVSYM1.IX (count, 8 reserved bytes, 11-byte entries) and
# QRVSYM1.DB (44-byte records).
def field(sym):
    b = sym.encode() + b"\0"
    return b + b" " * (9 - len(b))


def record(sym, slot, locator):
    return (field(sym) + struct.pack("<Bihhffffff", slot, locator, 300, 50,
                                     1.5e6, 48.0, 1261201.0, 40.0, 1260901.0, 2.5) + b"\0\0")


syms = ["IBM", "AAPL", "GE", "BRK.A", "MSFT"]
ix = struct.pack("<h", len(syms)) + b"\0" * 8 + b"".join(field(s) + struct.pack("<h", i + 1) for i, s in enumerate(syms))
db = b"".join(record(s, i % 2, 53 * (i + 1)) for i, s in enumerate(syms))
put("symbol_index", "five", ix + MARK + db)
put("symbol_index", "count-past-entries", struct.pack("<h", 9) + ix[2:] + MARK + db)
put("symbol_index", "entry-past-records", ix + MARK + db[:44 * 2])

# Converted quote lines: the first byte picks the line format (its place in
# 0 1 2 3 6 7 8 9 99).
lf = "tests/e2e/cases/convert/line_formats/"
for pick, case in ((0, "expected.1"), (1, "expected.2"), (2, "expected.3"), (3, "expected.4"), (7, "expected.7")):
    put("quote_line", "format-index-%d" % pick, bytes([pick]) + read(lf + case + "/QRVASC.PRN"))
put("quote_line", "format-6", bytes([4]) + b"IBM,46.5,44.75,46.25,12300\r\nGE,80,79,79.5,400\r\n")
put("quote_line", "format-7", bytes([5]) + b'"12/22/26",45.125,46.5,44.75,46.25,12300,0\r\n12/23/26,1,2,0.5,1.5,10,0\r\n')
put("quote_line", "format-8", bytes([6]) + b"2026,12,22,46.5,44.75,46.25,12300\r\n")
put("quote_line", "format-99", bytes([8 | 0x10]) + b"12/22/26 1234.5 1240.25\r\n12/23/26,1250,1251\x1a")
put("quote_line", "user-csv", bytes([0]) + b"IBM,1261222,46.25,12300\r\n" + MARK +
    read("tests/e2e/cases/convert/user_csv_format/input/MINE.FMT"))
put("quote_line", "user-fix", bytes([0]) + b"IBM     1261222    46.50   46.25     12300\r\n" + MARK +
    read("tests/e2e/cases/convert/user_fix_format/input/COLS.FMT"))

# Format files with lines to read through them.
put("format_file", "csv-lines", read("tests/e2e/cases/convert/user_csv_format/input/MINE.FMT") + MARK +
    b"IBM,1261222,46.25,12300\nGE,12/22/2026,80,400\n")
put("format_file", "fix-lines", read("tests/e2e/cases/convert/user_fix_format/input/COLS.FMT") + MARK +
    b"IBM     1261222    46.50   46.25     12300\n")

# ticker.cnf with the market page it renames symbols of.
ind = "tests/e2e/cases/convert/indicators/input/"
put("ticker_cnf", "with-markets", read(ind + "ticker.cnf") + MARK + read(ind + "MARKETS.TXT"))


# The ticker table screen: header, then rows with the day at column 62.
def ticker_row(sym, vol, hi, lo, last, date):
    line = " " + sym.ljust(8) + "".join(v.rjust(10) for v in (vol, hi, lo, last, "+0.25"))
    return (line.ljust(62) + date).encode()


header = b" Ticker   Volume      High       Low      Last     Change    Update"
rows = [ticker_row("IBM", "12300", "46 1/2", "44 3/4", "46 1/4", "12/22"),
        ticker_row("AAPL", "5000", "28.5", "27.25", "28", "12/22"),
        ticker_row("GE", "400", "80", "79", "79 1/2", "12/21")]
put("capture_tickertable", "table", b"\r\n".join([header] + rows) + b"\r\n")
put("capture_tickertable", "two-captures", b"\r\n".join([header] + rows[:2]) + b"\r\n" + MARK +
    b"\r\n".join(rows[2:]) + b"\r\n")

# Message-file lines (the scan formats and the Prodigy texts) with a capture
# converted through them.
msgs = [l for l in read("data/QRV.HLP").split(b"\n")
        if l.startswith(b"MSG 369") or l.startswith(b"MSG 389")]
put("message_file", "prodigy-texts", b"\n".join(m for m in msgs if m.startswith(b"MSG 389")) + b"\n" + MARK +
    read("tests/e2e/cases/convert/prodigy/input/PRODIGY.TXT"))
put("message_file", "scan-formats", b"\n".join(m for m in msgs if m.startswith(b"MSG 369")) + b"\n" + MARK +
    read("examples/1221A.CIS"))
put("message_file", "help-without-end", b"HELP 5 A screen\nline one\nMSG 36913 %14[^,],%f,%f\n")

# Converted files an update run applies: the first byte picks the line
# format (its place in 0 1 2 3 6 7 8 9 99, by the byte modulo 10), the
# family (bits 4-5), full verification (bit 6) and a reports-only run
# (bit 7); a third part replaces the directory's first data file.
def pick(family, verify=False, reports=False, index=3):
    for b in range(256):
        if (b % 10 == index and ((b >> 4) & 3) == family and bool(b & 0x40) == verify
                and bool(b & 0x80) == reports):
            return bytes([b])
    raise ValueError("no byte")


days = (b"AAPL,1261221,28.000,28.500,27.250,28.000,5000,0\r\n"
        b"IBM,1261221,65.000,65.500,64.000,65.250,3000,0\r\n"
        b"IBM,1261222,65.250,66.000,65.000,66.000,2000,0\r\n"
        b"NEWCO,1261222,1.000,1.250,0.750,1.125,100,0\r\n")
first = {0: read("examples/data/F1.DAT"), 1: read(pro + "AAPL.PRO"), 2: read(ttd + "AAPL.TTD")}
for family in range(3):
    put("update_run", "family-%d" % family, pick(family) + days)
    put("update_run", "family-%d-verify" % family, pick(family, verify=True) + days)
    put("update_run", "family-%d-reports" % family, pick(family, reports=True) + days)
    torn = first[family][:2000]  # cut inside a record, far short of its count
    put("update_run", "family-%d-torn-file" % family, pick(family) + days + MARK + MARK + torn)
put("update_run", "earlier-day-inserted", pick(0) + b"IBM,1261101,60,61,59,60.5,100,0\r\n" + days)
put("update_run", "user-format", pick(1) + b"IBM,1261221,65.25,3000\r\n" + MARK +
    read("tests/e2e/cases/convert/user_csv_format/input/MINE.FMT"))
