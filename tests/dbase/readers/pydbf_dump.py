"""Prints a table as python3-dbf reads it, in the form of dbfread_dump.py.

usage: pydbf_dump.py TABLE.DBF
"""
import sys

import dbf


def text_of(value):
    if value is None:
        return ''
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, (int, float)):
        return repr(float(value))
    if hasattr(value, 'strftime'):
        return value.strftime('%Y%m%d')
    return str(value).rstrip(' ')


table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
out = sys.stdout.buffer
for record in table:
    out.write('\x1f'.join(text_of(record[name]) for name in table.field_names).encode('cp1252', errors='replace') + b'\x1e')
table.close()
