"""Prints a table as python3-dbf reads it, in the form of dump_format.py.

usage: pydbf_dump.py TABLE.DBF
"""
import sys

import dbf

from dump_format import field_text, write_record


def text_of_string(value):
    return str(value).rstrip(' ')


table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
for record in table:
    write_record(field_text(record[name], text_of_string) for name in table.field_names)
table.close()
