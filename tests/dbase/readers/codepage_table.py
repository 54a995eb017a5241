"""Prints, for one code page, the byte that each Windows-1252 character has there.

usage: codepage_table.py CODEPAGE      (e.g. cp850)
One line per byte 0x80-0xFF of Windows-1252 that both code pages can write:
"<1252 byte> <code page byte>", both in hexadecimal.
"""
import sys

codepage = sys.argv[1]
for byte in range(0x80, 0x100):
    try:
        char = bytes([byte]).decode('cp1252')
        print('%02X %02X' % (byte, char.encode(codepage)[0]))
    except UnicodeError:
        pass
