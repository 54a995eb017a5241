"""The one dump form that the reader scripts print and table_readers_test compares.

Fields separated by 0x1F, records ended by 0x1E; texts in Windows-1252 (a
character it lacks as "?"); numbers with repr(float); flags T/F; dates
YYYYMMDD; unset values empty.
"""
import sys


def field_text(value, text_of_string):
    """The dump text of one value; `text_of_string` turns a reader's text value into the dump's."""
    if value is None:
        return ''
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, (int, float)):
        return repr(float(value))
    if hasattr(value, 'strftime'):
        return value.strftime('%Y%m%d')
    return text_of_string(value)


def write_record(texts):
    sys.stdout.buffer.write('\x1f'.join(texts).encode('cp1252', errors='replace') + b'\x1e')
