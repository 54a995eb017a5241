#!/usr/bin/env bash
# Times the whole job of a shop: korvel-batch importing a 64000-line file and
# merging it into a 100000-record price list (about half the codes new, half
# existing, five fields replaced), keeping its backup for undo as a user's
# export does, side by side with the sqlite3 command-line tool doing the same
# on the same data (a file database with a primary key on code: .import into a
# temporary table, then INSERT ... ON CONFLICT(code) DO UPDATE of the five
# columns, in one transaction). Prints the ratio and the export's peak memory
# against the file's size; the undo of that export (time as a share of the
# export's, peak memory); the dry run (time as a share of the export's, peak
# memory); and the bytes the backup keeps against the price list's size. When
# the wizard is built (Qt 6 present), also how long its step 3 holds the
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
file="$work/products.txt"
# shellcheck source=bench/export/whole_job_shop.sh
source "$root/bench/export/whole_job_shop.sh"
make_whole_job_shop "$shop" "$file" "$lines" "$records" "$build/bench/import/make-import-file" "$kvtable"
bytes=$(stat -c %s "$file")
mkdir -p "$work/pristine"
cp "$shop/Price Lists/Default/"* "$work/pristine/"

# The same price list in sqlite3.
sql_columns="code TEXT PRIMARY KEY, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18, c19,
             c20, c21, c22, c23, c24, c25, c26, c27, c28, c29, c30"
printf 'CREATE TABLE pl(%s);\n.mode tabs\n.import --skip 1 %s pl\n' "$sql_columns" "$work/pricelist.txt" |
  sqlite3 "$work/pristine.db"

cp "$shop/KVWIZARD.Cfg" "$work/settings.Cfg"  # backups kept, as a user runs it (3 generations)

restore() {
  rm -rf "$shop/Price Lists/Default/Import Backups"
  cp "$work/pristine/"* "$shop/Price Lists/Default/"
  cp "$work/settings.Cfg" "$shop/KVWIZARD.Cfg"
  cp "$work/pristine.db" "$work/bench.db"
  sync
}
export_command=("$batch" --folder "$shop" --file "$file" --decimal-separator . --list 0 --replace 1,2,3,4,5)
plan_command=("${export_command[@]}" --dry-run)
undo_command=("$batch" --folder "$shop" --undo-last --list 0)
korvel_job() { "${export_command[@]}"; }
plan_job() { "${plan_command[@]}"; }
undo_job() { "${undo_command[@]}"; }
restore_and_export() {
  restore
  korvel_job >/dev/null
  sync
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
peak_kb() { { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1; }

restore
echo "plan: $(plan_job)"
cat "$file" >/dev/null  # warm the page cache
before_each_run=restore
sqlite_ms=$(best_ms sqlite_job)
korvel_ms=$(best_ms korvel_job)
plan_ms=$(best_ms plan_job)
before_each_run=restore_and_export
undo_ms=$(best_ms undo_job)
before_each_run=""

restore
korvel_kb=$(peak_kb "${export_command[@]}")
kept_bytes=$(du -sb "$shop/Price Lists/Default/Import Backups" | cut -f1)
list_bytes=$(du -sb "$work/pristine" | cut -f1)
"$kvtable" check "$shop/Price Lists/Default/Korvtbl.Dbf" | tail -n 1
undo_kb=$(peak_kb "${undo_command[@]}")
cmp -s "$work/pristine/Korvtbl.Dbf" "$shop/Price Lists/Default/Korvtbl.Dbf" &&
  cmp -s "$work/pristine/Korvtbl.Dbt" "$shop/Price Lists/Default/Korvtbl.Dbt" &&
  cmp -s "$work/pristine/Korvtbl.Mdx" "$shop/Price Lists/Default/Korvtbl.Mdx" &&
  echo "undo: the price list byte for byte as before the export"
restore
plan_kb=$(peak_kb "${plan_command[@]}")

wizard_preview=""
if cmake --build "$build" --target wizard-preview-bench >/dev/null 2>&1; then
  restore
  wizard_preview=$(QT_QPA_PLATFORM=offscreen "$build/bench/app/wizard-preview-bench" --folder "$shop" --file "$file" 2>/dev/null)
fi

file_mib() { awk -v kb="$1" -v bytes="$bytes" 'BEGIN { printf "%.2f", kb * 1024 / bytes }'; }
echo "file: $lines lines, $bytes bytes; price list: $records records, $list_bytes bytes"
echo "sqlite3 import + upsert:         ${sqlite_ms} ms"
echo "korvel-batch import + export:    ${korvel_ms} ms (keeping its backup)"
echo "korvel-batch --dry-run:          ${plan_ms} ms"
echo "korvel-batch --undo-last:        ${undo_ms} ms"
echo "whole job / sqlite3:             $(ratio "$korvel_ms" "$sqlite_ms")x   (goal: at most 0.7x)"
echo "export peak memory:              $((korvel_kb / 1024)) MiB = $(file_mib "$korvel_kb")x the file   (goal: at most 3x)"
echo "undo time / export time:         $(ratio "$undo_ms" "$korvel_ms")x   (goal: at most 0.3x)"
echo "undo peak memory:                $((undo_kb / 1024)) MiB   (goal: at most 64 MiB)"
echo "dry run time / export time:      $(ratio "$plan_ms" "$korvel_ms")x   (goal: at most 0.5x)"
echo "dry run peak memory:             $((plan_kb / 1024)) MiB = $(file_mib "$plan_kb")x the file   (goal: at most 3x)"
echo "backup kept / price list size:   $(ratio "$kept_bytes" "$list_bytes")x   (goal: at most 0.25x)"
[ -z "$wizard_preview" ] || sed 's/^/wizard preview, /' <<<"$wizard_preview"
