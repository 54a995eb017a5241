"""Prints a table as python3-dbfread reads it, in the form table_readers_test compares.

usage: dbfread_dump.py TABLE.DBF
One record per line group: fields separated by 0x1F, records ended by 0x1E.
Texts are written in Windows-1252 (a character it lacks as "?"); numbers with repr(float); flags T/F;
dates YYYYMMDD; unset values empty. dbfread reads a dBASE IV memo's length as
data only, so it returns the 8 padding bytes after the data too: they are cut.
"""
import sys

import dbfread


def text_of(value):
    if value is None:
        return ''
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, (int, float)):
        return repr(float(value))
    if hasattr(value, 'strftime'):
        return value.strftime('%Y%m%d')
    if isinstance(value, bytes):
        value = value.decode('latin-1')
    return value.rstrip('\x00').rstrip(' ')


table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
out = sys.stdout.buffer
for record in table:
    out.write('\x1f'.join(text_of(v) for v in record.values()).encode('cp1252', errors='replace') + b'\x1e')
