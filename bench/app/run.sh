#!/usr/bin/env bash
# The wizard as a user feels it, on the offscreen platform:
#  - start: the process's start until the main window's first paint;
#  - "&Import" of a generated 64000-line file until step 2 shows, against the
#    work of korvel-batch --grid on the same file, both timed inside their
#    process (best of five), and both whole runs' wall time and peak memory;
#  - on the whole job of bench/export (a 100000-record price list, fields 1 to
#    5 ticked), the longest gap between event-loop turns while page 3's
#    preview is worked out, while "&Finish" exports and while "&Undo Last
#    Export" undoes it.
# On a shared machine the figures are noisy; compare them on a quiet one.
# usage: bench/app/run.sh [LINES [RECORDS]]
#   BUILD=DIR uses an existing build folder (configured with the wizard) instead of build/bench.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"
lines=${1:-64000}
records=${2:-100000}
targets=(korvel-batch kvtable make-import-file wizard-import-bench wizard-start-bench wizard-responsiveness-bench
         batch-grid-bench)
if [ -n "${BUILD:-}" ]; then
  build=$BUILD
else
  "$root/scripts/deps" build test gui >/dev/null
  build="$root/build/bench"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/products.txt"
"$build/bench/import/make-import-file" "$lines" "$file" "$work"
export QT_QPA_PLATFORM=offscreen

# best_inside COMMAND...: the best of five in-process times, each printed first on the command's line as "N ms ...".
best_inside() {
  local best="" ms
  for _ in 1 2 3 4 5; do
    ms=$("$@" 2>/dev/null | awk '{ print $1; exit }')
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
peak_kb() { /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1; cat "$work/peak"; }
batch=("$build/tools/korvel-batch/korvel-batch" --folder "$work" --file "$file" --decimal-separator . --grid)
batch_inside=("$build/bench/app/batch-grid-bench" --folder "$work" --file "$file")
wizard=("$build/bench/app/wizard-import-bench" --folder "$work" --file "$file")

echo "start: $("$build/bench/app/wizard-start-bench" --folder "$work")   (goal: within 300 ms of the start)"

cat "$file" >/dev/null  # warm the page cache
batch_ms=$(best_inside "${batch_inside[@]}")
wizard_ms=$(best_inside "${wizard[@]}")
batch_wall=$(best_ms "${batch[@]}")
wizard_wall=$(best_ms "${wizard[@]}")
batch_kb=$(peak_kb "${batch[@]}")
wizard_kb=$(peak_kb "${wizard[@]}")
echo "file: $lines lines, $(stat -c %s "$file") bytes"
echo "korvel-batch --grid's work, inside:   ${batch_ms} ms   (whole run ${batch_wall} ms, peak $((batch_kb / 1024)) MiB)"
echo "wizard Import until step 2, inside:   ${wizard_ms} ms   (whole run ${wizard_wall} ms, peak $((wizard_kb / 1024)) MiB)"
echo "wizard / batch time, inside:  $(ratio "$wizard_ms" "$batch_ms")x   (goal: at most 1.2x)"
echo "wizard / batch memory:        $(ratio "$wizard_kb" "$batch_kb")x   (goal: at most 1.5x)"

shop="$work/shop"
# shellcheck source=bench/export/whole_job_shop.sh
source "$root/bench/export/whole_job_shop.sh"
make_whole_job_shop "$shop" "$work/job.txt" "$lines" "$records" "$build/bench/import/make-import-file" \
  "$build/tools/kvtable/kvtable"
echo "whole job: $lines lines into $records records"
"$build/bench/app/wizard-responsiveness-bench" --folder "$shop" --file "$work/job.txt" 2>/dev/null
