#!/usr/bin/env bash
# Times the import side by side with `wc -l` and sqlite3's tab import of the
# same generated 64000-line file, and prints the ratios and korvel-batch's peak
# memory; then the peak memory of 1,000,000 short lines, whose cells nearly all
# hold a default or nothing.
# usage: bench/import/run.sh [LINES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"
lines=${1:-64000}
"$root/scripts/deps" build test >/dev/null
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target korvel-batch make-import-file >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/products.txt"
"$build/bench/import/make-import-file" "$lines" "$file" "$work"
bytes=$(stat -c %s "$file")
columns=$(seq -s, -f 'c%g' 1 30)

sqlite_import() { printf 'CREATE TABLE t(%s);\n.mode tabs\n.import %s t\n' "$columns" "$file" | sqlite3 :memory:; }
korvel_import() { "$build/tools/korvel-batch/korvel-batch" --folder "$work" --file "$file" --decimal-separator . --grid; }

cat "$file" >/dev/null  # warm the page cache
wc_ms=$(best_ms wc -l "$file")
sqlite_ms=$(best_ms sqlite_import)
korvel_ms=$(best_ms korvel_import)
peak_kb=$( { /usr/bin/time -f '%M' "$build/tools/korvel-batch/korvel-batch" --folder "$work" --file "$file" \
             --decimal-separator . --grid >/dev/null; } 2>&1 | tail -n 1)

echo "file: $lines lines, $bytes bytes"
echo "wc -l:                 ${wc_ms} ms"
echo "sqlite3 .import:       ${sqlite_ms} ms"
echo "korvel-batch --grid:   ${korvel_ms} ms"
echo "korvel-batch / wc -l:  $(ratio "$korvel_ms" "$wc_ms")x   (goal: at most 8x)"
echo "sqlite3 / korvel-batch: $(ratio "$sqlite_ms" "$korvel_ms")x   (goal: at least 4x)"
echo "korvel-batch peak memory: $((peak_kb / 1024)) MiB = $(ratio "$((peak_kb * 1024))" "$bytes")x the file size (goal: at most 2x)"

short="$work/short.txt"
"$build/bench/import/make-import-file" --short 1000000 "$short"
short_bytes=$(stat -c %s "$short")
short_kb=$( { /usr/bin/time -f '%M' "$build/tools/korvel-batch/korvel-batch" --folder "$work" --file "$short" \
              --decimal-separator . --grid >/dev/null; } 2>&1 | tail -n 1)
echo "1000000 short lines ($((short_bytes / 1048576)) MiB): korvel-batch peak memory $((short_kb / 1024)) MiB"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
