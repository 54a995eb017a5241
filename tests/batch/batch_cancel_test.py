"""Ctrl-C during korvel-batch's export: the export stops, says so on standard
error, exits 1 and leaves the price list's files byte for byte as they were.

usage: /usr/bin/python3 batch_cancel_test.py KORVEL_BATCH SOURCE_DIR KVTABLE
"""

import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import unittest

BATCH = SOURCE = KVTABLE = None


def snapshot(folder):
    """Every file of the folder (not its sub-folders) with a digest of its bytes."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = hashlib.sha256(f.read()).hexdigest()
    return files


class CancelTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.shop = os.path.join(self.work.name, "shop")
        subprocess.run(["bash", os.path.join(SOURCE, "demo", "make-shop.sh"), KVTABLE, self.shop],
                       check=True, stdout=subprocess.DEVNULL)
        self.list = os.path.join(self.shop, "Price Lists", "Default")
        # Enough rows that the export is still early when the signal comes.
        self.products = os.path.join(self.work.name, "many.txt")
        with open(self.products, "w", newline="") as f:
            f.write("Code\tCategory\tProduct\tPrice\tTax\tWeight\tSpecial\tDescription\r\n")
            for i in range(40000):
                f.write(f"Q{i:06d}\tTools\tItem {i}\t1.25\t20\t1\tno\tdescription {i}\r\n")

    def tearDown(self):
        self.work.cleanup()

    def run_batch(self, interrupt_at_first_report):
        with subprocess.Popen(
                [BATCH, "--folder", self.shop, "--file", self.products, "--header", "--decimal-separator", ".",
                 "--list", "0", "--progress"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as batch:
            lines = []
            for line in batch.stderr:
                lines.append(line.rstrip("\n"))
                if interrupt_at_first_report and line.startswith("Export "):
                    batch.send_signal(signal.SIGINT)
                    interrupt_at_first_report = False
            out = batch.stdout.read()
            return batch.wait(), out, lines

    def test_ctrl_c_during_the_export_cancels_it_and_changes_nothing(self):
        before = snapshot(self.list)
        code, out, err = self.run_batch(interrupt_at_first_report=True)
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertEqual(err[-1], "Export cancelled; the price list is unchanged")
        self.assertEqual(snapshot(self.list), before)
        # Nothing of the cancelled export keeps the next one from working.
        code, out, err = self.run_batch(interrupt_at_first_report=False)
        self.assertEqual((code, out), (0, "Process Finished\n"))
        self.assertEqual(err[-1], "Export 100%")
        self.assertNotIn("KVT.Dbf", snapshot(self.list))


if __name__ == "__main__":
    BATCH, SOURCE, KVTABLE = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1])
