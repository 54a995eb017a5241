"""(b) python3-dbf appending the benchmark's 64000 rows to a new table with
memos. Reads DIR/layout.txt and DIR/rows.tsv first, then times creating the
table, the appends and closing it, and prints "seconds: S".

usage: /usr/bin/python3 bench_python_dbf.py DIR
"""

import os
import sys
import time

import dbf


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            kind = text[i + 1]
            if kind == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"\\": "\\", "t": "\t", "n": "\n", "r": "\r"}[kind])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def main():
    folder = sys.argv[1]
    layout = [line.split() for line in open(os.path.join(folder, "layout.txt"))]
    specs = []
    for name, kind, width, decimals in layout:
        if kind == "C":
            specs.append(f"{name} C({width})")
        elif kind == "N":
            # dBASE III tables take at most 19 digits.
            specs.append(f"{name} N({min(int(width), 19)},{decimals})")
        else:
            specs.append(f"{name} {kind}")
    converters = []
    for name, kind, width, decimals in layout:
        if kind in "CM":
            converters.append(unescape)
        elif kind == "L":
            converters.append(lambda v: None if v == "" else v == "T")
        elif kind == "N" and decimals == "0":
            converters.append(lambda v: None if v == "" else int(v))
        else:
            converters.append(lambda v: None if v == "" else float(v))

    rows = []
    with open(os.path.join(folder, "rows.tsv"), encoding="cp1252", newline="\n") as f:
        next(f)
        for line in f:
            values = line.rstrip("\n").split("\t")
            rows.append(tuple(convert(v) for convert, v in zip(converters, values)))

    path = os.path.join(folder, "python_dbf.dbf")
    for stale in (path, path[:-4] + ".dbt"):
        if os.path.exists(stale):
            os.remove(stale)
    start = time.perf_counter()
    table = dbf.Table(path, "; ".join(specs), dbf_type="db3", codepage="cp1252")
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    table.close()
    print(f"seconds: {time.perf_counter() - start}")


main()
