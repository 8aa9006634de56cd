#!/usr/bin/env python3
# Reads vorq-applications' CSV export with Python's own csv module, as a
# spreadsheet or a script would, and checks what the export promises: every
# row as wide as the header, CR LF line ends, no cell a spreadsheet would run
# as a formula, and the cells the test expects.
#
# usage: csv_rows.py FILE [--bom] [ID COLUMN VALUE]...
import csv
import io
import sys

FORMULA_STARTS = ("=", "+", "-", "@", "\t", "\r")


def fail(message):
    print("csv_rows.py: " + message, file=sys.stderr)
    sys.exit(1)


def main(arguments):
    path, rest = arguments[0], arguments[1:]
    bom = bool(rest) and rest[0] == "--bom"
    if bom:
        rest = rest[1:]
    if len(rest) % 3 != 0:
        fail("expectations come as ID COLUMN VALUE")
    raw = open(path, "rb").read()
    if raw.startswith(b"\xef\xbb\xbf") != bom:
        fail("the byte order mark is " + ("missing" if bom else "there unasked"))
    text = raw.decode("utf-8-sig" if bom else "utf-8")
    rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    if not rows:
        fail("no header")
    if text.count("\r\n") != len(rows) or text.count("\n") != len(rows) or text.count("\r") != len(rows):
        fail("the line ends are not CR LF, one a row")
    header = rows[0]
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            fail("row %d has %d cells, the header %d: %r" % (number, len(row), len(header), row))
        for column, cell in zip(header, row):
            if cell.startswith(FORMULA_STARTS):
                fail("row %d, %s: %r would run as a formula" % (number, column, cell))
    by_id = {row[0]: dict(zip(header, row)) for row in rows[1:]}
    for at in range(0, len(rest), 3):
        wanted_id, column, value = rest[at : at + 3]
        if wanted_id not in by_id:
            fail("no row %r among %r" % (wanted_id, sorted(by_id)))
        if by_id[wanted_id].get(column) != value:
            fail("row %r, %s: %r, not %r" % (wanted_id, column, by_id[wanted_id].get(column), value))
    print("%d rows of %d cells" % (len(rows) - 1, len(header)))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        fail("usage: csv_rows.py FILE [--bom] [ID COLUMN VALUE]...")
    main(sys.argv[1:])
