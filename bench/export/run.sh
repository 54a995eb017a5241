#!/usr/bin/env bash
# Times the whole job of a shop: korvel-batch importing a 64000-line file and
# merging it into a 100000-record price list (about half the codes new, half
# existing, five fields replaced), side by side with the sqlite3 command-line
# tool doing the same on the same data (a file database with a primary key on
# code: .import into a temporary table, then INSERT ... ON CONFLICT(code) DO
# UPDATE of the five columns, in one transaction). Prints both times, the ratio
# and korvel-batch's peak memory; then the dry run that lists every change, and the
# export with the backup it keeps for undoing it, against the export alone.
# When the wizard is built (Qt 6 present), also how long its step 3 holds the
# window and takes to show the same merge's preview.
# usage: bench/export/run.sh [LINES [RECORDS]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"
lines=${1:-64000}
records=${2:-100000}
"$root/scripts/deps" build test >/dev/null
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target korvel-batch kvtable make-import-file >/dev/null
batch="$build/tools/korvel-batch/korvel-batch"
kvtable="$build/tools/kvtable/kvtable"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shop="$work/shop"
mkdir -p "$shop/Price Lists/Default" "$shop/Db-d"
file="$work/products.txt"
"$build/bench/import/make-import-file" "$lines" "$file" "$shop"
bytes=$(stat -c %s "$file")
printf '[Korvels]\r\nList0=Bench\r\n' > "$shop/Price Lists/KVHOST.Cfg"
"$kvtable" create-template "$shop/Db-d"

# The price list: codes P1.. for the first half of the file's codes, Q1.. for the rest.
columns="CODE CATEGORY PRODUCT BUYPRICE TAXRATE NORMALMU RESELLERMU URLADDRESS NSPEC RSPEC NSHIP RSHIP THUMBNAIL USEBOTH
         WEIGHT QTYWEIGHT PNAME1 NL1 POPT1 PNAME2 NL2 POPT2 PNAME3 NL3 POPT3 PNAME4 NL4 POPT4 PDESC DISPTYPE"
awk -v records="$records" -v shared=$((lines / 2)) -v columns="$columns" 'BEGIN {
  OFS = "\t"; n = split(columns, name, " "); header = name[1]
  for (i = 2; i <= n; ++i) header = header OFS name[i]
  print header
  for (i = 1; i <= records; ++i) {
    code = i <= shared ? "P" i : "Q" i
    print code, "stored category", "stored product " i, i % 1000 ".25", "1.175", "1.5", "0.5",
          "http://shop.example/" i, "F", "T", i % 7, i % 7, "img" i ".jpg", "F", i % 50, 1,
          "size", "T", "S\\r\\nM\\r\\nL", "", "F", "", "", "F", "", "", "F", "", "stored description of " i, i % 7
  }
}' > "$work/pricelist.txt"
"$kvtable" create-template "$shop/Price Lists/Default" Korvtbl.Dbf
"$kvtable" load "$shop/Price Lists/Default/Korvtbl.Dbf" "$work/pricelist.txt" >/dev/null
mkdir -p "$work/pristine"
cp "$shop/Price Lists/Default/"* "$work/pristine/"

# The same price list in sqlite3.
sql_columns="code TEXT PRIMARY KEY, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19,
             c20, c21, c22, c23, c24, c25, c26, c27, c28, c29, c30"
printf 'CREATE TABLE pl(%s);\n.mode tabs\n.import --skip 1 %s pl\n' "$sql_columns" "$work/pricelist.txt" |
  sqlite3 "$work/pristine.db"

# The merge alone, then with the backup that each export keeps for undoing it
# (the default; copies the price list's files and syncs them before the merge).
cp "$shop/KVWIZARD.Cfg" "$work/with-backup.Cfg"
{ cat "$work/with-backup.Cfg"; printf '[Import Backups]\r\nGenerations=0\r\n'; } > "$work/no-backup.Cfg"
cp "$work/no-backup.Cfg" "$shop/KVWIZARD.Cfg"

restore() {
  rm -rf "$shop/Price Lists/Default/Import Backups"
  cp "$work/pristine/"* "$shop/Price Lists/Default/"
  cp "$work/pristine.db" "$work/bench.db"
  sync
}
plan_job() {
  "$batch" --folder "$shop" --file "$file" --decimal-separator . --list 0 --replace 1,2,3,4,5 --dry-run --diff
}
korvel_job() {
  "$batch" --folder "$shop" --file "$file" --decimal-separator . --list 0 --replace 1,2,3,4,5
}
sqlite_job() {
  sqlite3 "$work/bench.db" <<SQL
CREATE TEMP TABLE t(code, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21,
                    c22, c23, c24, c25, c26, c27, c28, c29, c30);
.mode tabs
.import $file t
BEGIN;
INSERT INTO pl SELECT * FROM t WHERE true
  ON CONFLICT(code) DO UPDATE SET c2 = excluded.c2, c3 = excluded.c3, c4 = excluded.c4, c5 = excluded.c5,
                                  c6 = excluded.c6;
COMMIT;
SQL
}

before_each_run=restore
restore
echo "plan: $("$batch" --folder "$shop" --file "$file" --decimal-separator . --list 0 --replace 1,2,3,4,5 --dry-run)"
cat "$file" >/dev/null  # warm the page cache
sqlite_ms=$(best_ms sqlite_job)
korvel_ms=$(best_ms korvel_job)
plan_ms=$(best_ms plan_job)
cp "$work/with-backup.Cfg" "$shop/KVWIZARD.Cfg"
backup_ms=$(best_ms korvel_job)
cp "$work/no-backup.Cfg" "$shop/KVWIZARD.Cfg"
restore
peak_kb=$( { /usr/bin/time -f '%M' "$batch" --folder "$shop" --file "$file" --decimal-separator . --list 0 \
             --replace 1,2,3,4,5 >/dev/null; } 2>&1 | tail -n 1)
"$kvtable" check "$shop/Price Lists/Default/Korvtbl.Dbf" | tail -n 1

wizard_preview=""
if cmake --build "$build" --target wizard-preview-bench >/dev/null 2>&1; then
  restore
  wizard_preview=$(QT_QPA_PLATFORM=offscreen "$build/bench/app/wizard-preview-bench" --folder "$shop" --file "$file" 2>/dev/null)
fi

echo "file: $lines lines, $bytes bytes; price list: $records records"
echo "sqlite3 import + upsert:        ${sqlite_ms} ms"
echo "korvel-batch import + export:   ${korvel_ms} ms"
echo "korvel-batch --dry-run --diff:  ${plan_ms} ms"
echo "korvel-batch with its backup:   ${backup_ms} ms"
echo "korvel-batch / sqlite3:         $(ratio "$korvel_ms" "$sqlite_ms")x   (goal: at most 0.7x)"
echo "dry run with diff / export:     $(ratio "$plan_ms" "$korvel_ms")x   (goal: at most 1x)"
echo "export with backup / without:   $(ratio "$backup_ms" "$korvel_ms")x"
[ -z "$wizard_preview" ] || sed 's/^/wizard preview, /' <<<"$wizard_preview"
echo "korvel-batch peak memory: $((peak_kb / 1024)) MiB = $(ratio "$((peak_kb * 1024))" "$bytes")x the file size (goal: at most 4x)"
