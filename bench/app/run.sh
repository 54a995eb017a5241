#!/usr/bin/env bash
# "&Import" of a generated 64000-line file through the wizard's main window on
# the offscreen platform, against korvel-batch --grid on the same file: wall
# time (best of five whole runs, start-up included) and peak memory.
# usage: bench/app/run.sh [LINES]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"
lines=${1:-64000}
"$root/scripts/deps" build test gui >/dev/null
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target korvel-batch make-import-file wizard-import-bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/products.txt"
"$build/bench/import/make-import-file" "$lines" "$file" "$work"
export QT_QPA_PLATFORM=offscreen

peak_kb() { /usr/bin/time -f '%M' -o "$work/peak" "$@" >/dev/null 2>&1; cat "$work/peak"; }
batch=("$build/tools/korvel-batch/korvel-batch" --folder "$work" --file "$file" --decimal-separator . --grid)
wizard=("$build/bench/app/wizard-import-bench" --folder "$work" --file "$file")

cat "$file" >/dev/null  # warm the page cache
batch_ms=$(best_ms "${batch[@]}")
wizard_ms=$(best_ms "${wizard[@]}")
batch_kb=$(peak_kb "${batch[@]}")
wizard_kb=$(peak_kb "${wizard[@]}")
echo "file: $lines lines, $(stat -c %s "$file") bytes"
echo "korvel-batch --grid:            ${batch_ms} ms, peak $((batch_kb / 1024)) MiB"
echo "wizard Import until step 2:     ${wizard_ms} ms, peak $((wizard_kb / 1024)) MiB   (inside the window: $("${wizard[@]}" 2>/dev/null))"
echo "wizard / batch time:   $(ratio "$wizard_ms" "$batch_ms")x   (goal: at most 1.5x)"
echo "wizard / batch memory: $(ratio "$wizard_kb" "$batch_kb")x   (goal: at most 1.5x)"
