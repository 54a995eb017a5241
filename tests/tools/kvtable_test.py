"""kvtable run from outside: its tables are read back by independent readers
(python3-dbfread, Perl XBase's dbf_dump and index_dump), and `check` must
name the fault in a table damaged on purpose.

usage: /usr/bin/python3 kvtable_test.py PATH_TO_KVTABLE
"""

import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import dbfread

KVTABLE = None

COLUMNS = "CODE C 10, NAME C 30, PRICE N 12 2, QTY N 4 0, OK L, WHEN D, NOTE M"

ROWS = (
    "code\tname\tprice\tqty\tok\twhen\tnote\n"
    "B2\tWidget \\xE9t\\xE9\t12.5\t3\tT\t20240309\tline one\\r\\nline two\n"
    "A1\tTab\\there\t-0.25\t\tF\t\t\n"
    "C3\t\t\t-12\t\t19991231\t" + "x" * 300 + "\n"
)


def run(*args, check=True):
    result = subprocess.run([KVTABLE, *args], capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"kvtable {' '.join(args)} exited {result.returncode}: {result.stderr.decode('latin-1')}")
    return result


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_records(path):
    records = list(dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict"))
    # dbfread reads a level IV memo's stored length after its 8-byte block header,
    # which that length includes: 8 bytes too many, which it returns as NULs.
    for record in records:
        for name, value in record.items():
            if isinstance(value, str):
                record[name] = value.rstrip("\x00")
    return records


def index_entries(mdx, tag):
    out = subprocess.run(["index_dump", mdx, tag], capture_output=True, check=True).stdout.decode("latin-1")
    # "KEY RECNO" per line, keys in tag order.
    return [line.rsplit(" ", 1) for line in out.splitlines() if line.strip()]


class KvtableTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kvtable_test_")
        self.dbf = os.path.join(self.folder, "DEMO.dbf")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text, encoding="latin-1"):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding=encoding, newline="") as f:
            f.write(text)
        return path

    def create_demo(self):
        run("create", self.dbf, "--columns", COLUMNS, "--tag", "CODE=CODE",
            "--tag", "BYNAME=UPPER(NAME)", "--descending", "--tag", "PRICED=CODE", "--for", "PRICE > 0")
        run("load", self.dbf, self.write("rows.txt", ROWS))

    def test_help_names_every_command(self):
        out = run("--help").stdout.decode()
        for word in ("create", "create-template", "load", "--update-by", "dump", "check", "--tag", "--for", "\\xHH"):
            self.assertIn(word, out)
        self.assertEqual(run("frobnicate", "x", check=False).returncode, 2)
        self.assertEqual(run("--version").stdout, b"kvtable 1.0\n")

    def test_loaded_rows_read_back_by_dbfread_and_perl(self):
        self.create_demo()
        records = read_records(self.dbf)
        self.assertEqual([r["CODE"] for r in records], ["B2", "A1", "C3"])
        self.assertEqual(records[0]["NAME"], "Widget \u00e9t\u00e9")
        self.assertEqual(records[0]["PRICE"], 12.5)
        self.assertEqual(records[0]["QTY"], 3)
        self.assertIs(records[0]["OK"], True)
        self.assertEqual(str(records[0]["WHEN"]), "2024-03-09")
        self.assertEqual(records[0]["NOTE"], "line one\r\nline two")
        self.assertEqual(records[1]["NAME"], "Tab\there")
        self.assertEqual(records[1]["PRICE"], -0.25)
        self.assertIsNone(records[1]["QTY"])
        self.assertIs(records[1]["OK"], False)
        self.assertIsNone(records[1]["WHEN"])
        self.assertEqual(records[2]["QTY"], -12)
        self.assertEqual(records[2]["NOTE"], "x" * 300)

        perl = subprocess.run(["dbf_dump", "--fs", "|", "--rs", "<end>", self.dbf], capture_output=True, check=True)
        lines = perl.stdout.decode("latin-1").split("<end>")
        self.assertEqual(lines[0], "B2|Widget \xe9t\xe9|12.5|3|1|20240309|line one\r\nline two")
        self.assertEqual(lines[2], "C3|||-12||19991231|" + "x" * 300)

    def test_tags_read_back_by_index_dump(self):
        self.create_demo()
        mdx = os.path.join(self.folder, "DEMO.mdx")
        self.assertEqual([recno for _, recno in index_entries(mdx, "CODE")], ["2", "1", "3"])
        self.assertEqual([recno for _, recno in index_entries(mdx, "PRICED")], ["1"])

    def test_dump_shows_records_escaped_and_tags_in_order(self):
        self.create_demo()
        out = run("dump", self.dbf).stdout.decode("latin-1")
        self.assertIn("records: 3\n", out)
        self.assertIn("language driver: 0x57\n", out)
        self.assertIn("  PRICE N 12 2 Float\n", out)
        self.assertIn("1\t\tB2\tWidget \xe9t\xe9\t12.50\t3\tT\t20240309\tline one\\r\\nline two\n", out)
        self.assertIn("2\t\tA1\tTab\\there\t-0.25\t\tF\t\t\n", out)
        self.assertIn("  CODE key CODE type C\n    order: 2 1 3\n", out)
        self.assertIn("  BYNAME key UPPER(NAME) type C descending\n    order: 1 2 3\n", out)
        self.assertIn("  PRICED key CODE for PRICE > 0 type C\n    order: 1\n", out)

    def test_update_by_tag_updates_first_match_and_appends_the_rest(self):
        self.create_demo()
        update = self.write("update.txt", "CODE\tPRICE\tNOTE\nA1\t99\tnew memo\nZ9\t1.5\t\n")
        out = run("load", self.dbf, update, "--update-by", "CODE").stdout.decode()
        self.assertEqual(out.strip(), "appended 1, updated 1")
        records = read_records(self.dbf)
        self.assertEqual([r["CODE"] for r in records], ["B2", "A1", "C3", "Z9"])
        self.assertEqual(records[1]["PRICE"], 99)
        self.assertEqual(records[1]["NAME"], "Tab\there", "columns not in the file keep their values")
        self.assertEqual(records[1]["NOTE"], "new memo")
        self.assertEqual(records[3]["PRICE"], 1.5)
        mdx = os.path.join(self.folder, "DEMO.mdx")
        self.assertEqual([recno for _, recno in index_entries(mdx, "CODE")], ["2", "1", "3", "4"])
        self.assertEqual(run("check", self.dbf).returncode, 0)

    def test_a_bad_row_loads_nothing_and_names_its_line(self):
        self.create_demo()
        bad = self.write("bad.txt", "CODE\tQTY\nD4\t1\nE5\t1.5\n")
        result = run("load", self.dbf, bad, check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("line 3, column QTY: '1.5' is not a whole number", result.stderr.decode())
        self.assertEqual(len(read_records(self.dbf)), 3)
        missing = self.write("missing.txt", "CODE\tCOLOUR\nD4\tred\n")
        self.assertIn("Field 'COLOUR' not found", run("load", self.dbf, missing, check=False).stderr.decode())

    def test_template_has_the_import_table_layout(self):
        run("create-template", self.folder)
        names = sorted(os.listdir(self.folder))
        self.assertEqual(names, ["KVT.Dbf", "KVT.Dbt", "KVT.Mdx"])
        table = dbfread.DBF(os.path.join(self.folder, "KVT.Dbf"))
        fields = {f.name: (f.type, f.length, f.decimal_count) for f in table.fields}
        self.assertEqual(len(fields), 30)
        self.assertEqual(fields["CODE"], ("C", 25, 0))
        self.assertEqual(fields["URLADDRESS"], ("C", 250, 0))
        self.assertEqual(fields["TAXRATE"], ("N", 20, 4))
        self.assertEqual(fields["PDESC"], ("M", 10, 0))
        self.assertEqual(fields["DISPTYPE"], ("N", 4, 0))
        self.assertEqual(len(table), 0)
        tags = subprocess.run(["index_dump", os.path.join(self.folder, "KVT.Mdx")], capture_output=True,
                              check=True).stdout.decode().split()
        self.assertEqual(tags, ["CODE"])
        kvt = os.path.join(self.folder, "KVT.Dbf")
        self.assertEqual(run("check", kvt).returncode, 0)

        # The same layout under another name: a price list of the demo shop.
        run("create-template", self.folder, "Korvtbl.Dbf")
        self.assertEqual(sorted(os.listdir(self.folder))[:3], ["KVT.Dbf", "KVT.Dbt", "KVT.Mdx"])
        self.assertEqual(run("check", os.path.join(self.folder, "Korvtbl.Dbf")).returncode, 0)

        out = run("dump", kvt).stdout.decode("latin-1")
        for line in ("  CODE C 25 0 String", "  TAXRATE N 20 4 Float", "  NSHIP N 20 4 Float", "  NSPEC L 1 0 Boolean",
                     "  POPT1 M 10 0 Memo", "  DISPTYPE N 4 0 SmallInt"):
            self.assertIn(line + "\n", out)
        # Values at least as wide as the import makes: a factor with four
        # decimals, a price with two, the largest 32-bit whole number.
        row = self.write("row.txt", "CODE\tTAXRATE\tBUYPRICE\tWEIGHT\tDISPTYPE\tPDESC\n"
                                    "K1\t1.1755\t99999999.99\t2147483647\t6\t" + "long\\r\\n" * 100 + "\n")
        run("load", kvt, row)
        record = read_records(kvt)[0]
        self.assertEqual(record["TAXRATE"], 1.1755)
        self.assertEqual(record["BUYPRICE"], 99999999.99)
        self.assertEqual(record["WEIGHT"], 2147483647)
        self.assertEqual(record["DISPTYPE"], 6)
        self.assertEqual(record["PDESC"], "long\r\n" * 100)

    def test_check_names_the_first_fault(self):
        self.create_demo()
        self.assertIn("ok", run("check", self.dbf).stdout.decode())
        with open(self.dbf, "r+b") as f:
            data = f.read()
            header_length = int.from_bytes(data[8:10], "little")
            record_length = int.from_bytes(data[10:12], "little")
            # Record 3's CODE "C3" becomes "A0": the tags still hold "C3".
            f.seek(header_length + 2 * record_length + 1)
            f.write(b"A0")
        result = run("check", self.dbf, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("FAULT: tag CODE: record 3 is not found by its key 'A0", result.stdout.decode())

    def test_check_finds_a_memo_pointer_beyond_the_memo_file(self):
        self.create_demo()
        with open(self.dbf, "r+b") as f:
            data = f.read()
            header_length = int.from_bytes(data[8:10], "little")
            record_length = int.from_bytes(data[10:12], "little")
            note_offset = record_length - 10  # NOTE is the last column
            f.seek(header_length + note_offset)
            f.write(b"       999")
        result = run("check", self.dbf, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn("FAULT: record 1, NOTE: memo block 999 lies beyond", result.stdout.decode())

    def test_check_finds_a_free_list_that_points_at_a_live_node(self):
        self.create_demo()
        mdx = os.path.join(self.folder, "DEMO.mdx")
        with open(mdx, "r+b") as f:
            data = f.read()
            root = int.from_bytes(data[4 * 512:4 * 512 + 4], "little")
            f.seek(36)
            f.write(root.to_bytes(4, "little"))
        result = run("check", self.dbf, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"FAULT: index: the free-node list reaches page {root}, which is in use", result.stdout.decode())
        before = read_bytes(mdx)
        update = self.write("update.txt", "CODE\tPRICE\nA1\t99\n")
        result = run("load", self.dbf, update, "--update-by", "CODE", check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("is damaged", result.stderr.decode())
        self.assertEqual(read_bytes(mdx), before)

    def test_check_finds_what_reading_works_around(self):
        def dbf_count(data, count):
            return data[:4] + count.to_bytes(4, "little") + data[8:]

        def dbt_block_size(size):
            return lambda data: data[:20] + size.to_bytes(2, "little") + data[22:]

        cases = [
            ("cut short", "DEMO.dbf", lambda data: data[:-40], "counts 3 records but the file holds only 2"),
            ("count of 0xFFFFFFFF", "DEMO.dbf", lambda data: dbf_count(data, 0xFFFFFFFF),
             "counts 4294967295 records but the file holds only 3"),
            ("records beyond the count", "DEMO.dbf", lambda data: dbf_count(data, 2), "bytes after the 2 records"),
            ("level III marker", "DEMO.dbf", lambda data: b"\x83" + data[1:], "has the dBASE IV form"),
            ("next free behind", "DEMO.dbt", lambda data: (1).to_bytes(4, "little") + data[4:],
             "next free block 1 lies before blocks in use"),
        ] + [(f"block size {size}", "DEMO.dbt", dbt_block_size(size), f"block size {size} is not a multiple of 512")
             for size in (1, 2, 64, 511, 513)]
        self.create_demo()
        originals = {name: read_bytes(os.path.join(self.folder, name)) for name in ("DEMO.dbf", "DEMO.dbt")}
        for what, name, damage, fault in cases:
            with self.subTest(what):
                path = os.path.join(self.folder, name)
                with open(path, "wb") as f:
                    f.write(damage(originals[name]))
                result = run("check", self.dbf, check=False)
                self.assertEqual(result.returncode, 1, result.stdout.decode() + result.stderr.decode())
                self.assertIn(fault, result.stdout.decode())
                with open(path, "wb") as f:
                    f.write(originals[name])

    def test_update_by_names_the_line_of_a_value_the_table_refuses(self):
        self.create_demo()
        before = read_bytes(self.dbf)
        bad = self.write("bad.txt", "CODE\tQTY\nA1\t5\nZ8\t99999\n")
        result = run("load", self.dbf, bad, "--update-by", "CODE", check=False)
        self.assertEqual(result.returncode, 2)
        self.assertIn("line 3: 99999 is not a valid value for field 'QTY'", result.stderr.decode())
        self.assertEqual(result.stdout, b"")
        self.assertEqual(read_bytes(self.dbf), before)

    def test_counts_are_printed_only_once_the_load_is_committed(self):
        self.create_demo()
        rows = "CODE\tNAME\n" + "".join(f"N{i}\t{'n' * 30}\n" for i in range(400))
        load = self.write("many.txt", rows)
        limit = os.path.getsize(self.dbf) + 4096  # the disk is full a few records on

        def small_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for extra in ([], ["--update-by", "CODE"]):
            with self.subTest(extra=extra):
                result = subprocess.run([KVTABLE, "load", self.dbf, load, *extra], capture_output=True,
                                        preexec_fn=small_disk)
                self.assertEqual(result.returncode, 2, result.stderr.decode())
                self.assertEqual(result.stdout, b"")
                self.assertEqual(len(read_records(self.dbf)), 3)
        self.assertEqual(run("check", self.dbf).returncode, 0)


if __name__ == "__main__":
    KVTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
