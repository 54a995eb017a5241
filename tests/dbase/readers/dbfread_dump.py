"""Prints a table as python3-dbfread reads it, in the form of dump_format.py.

usage: dbfread_dump.py TABLE.DBF
dbfread reads a dBASE IV memo's length as data only, so it returns the 8
padding bytes after the data too: they are cut.
"""
import sys

import dbfread

from dump_format import field_text, write_record


def text_of_string(value):
    if isinstance(value, bytes):
        value = value.decode('latin-1')
    return value.rstrip('\x00').rstrip(' ')


table = dbfread.DBF(sys.argv[1], char_decode_errors='strict')
for record in table:
    write_record(field_text(v, text_of_string) for v in record.values())
