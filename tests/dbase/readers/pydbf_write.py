"""Writes the sample table of table_readers_test with python3-dbf (dBASE III, memos).

usage: pydbf_write.py TABLE.DBF
"""
import datetime
import sys

import dbf

table = dbf.Table(sys.argv[1], 'CODE C(25); QTY N(4,0); PRICE N(10,2); OK L; WHEN D; NOTE M',
                  dbf_type='db3', codepage='cp1252')
table.open(dbf.READ_WRITE)
table.append(('B200 \xc4pfel', 5, 12.5, True, datetime.date(2024, 3, 9), 'Red\r\nBlue ' + 'x' * 600))
table.append(('A100', -12, 1234567.89, False, None, ''))
table.append(('C300', None, None, None, datetime.date(1999, 12, 31), 'short'))
table.close()
