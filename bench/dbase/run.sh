#!/usr/bin/env bash
# The engine's dBASE benchmarks, each measured side by side with its yardstick
# in one run, best of three; prints the figures and the ratios:
#   (a) append-or-update of 64000 rows (half new, half existing, memos included)
#       into a 100000-record table with tag CODE, index kept true, one transaction,
#       against sqlite3's INSERT ... ON CONFLICT(CODE) DO UPDATE of the same rows
#       from a table in a file database with a primary key on CODE (goal: at most 1.0x);
#   (b) appending the 64000 rows with memos to a new table, against python3-dbf
#       (goal: at least 20x faster);
#   (c) the same appends without memos, against shapelib (goal: at most 1.5x).
# Times are of the work alone (loading the input is left out on every side); the
# peak memory is of the whole process, from /usr/bin/time.
# usage: bench/dbase/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/deps" build test >/dev/null
build="$root/build/bench-dbase"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_dbase bench_shapelib >/dev/null
bench="$build/bench/dbase/bench_dbase"
shapelib="$build/bench/dbase/bench_shapelib"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pristine="$work/pristine"
run="$work/run"
mkdir -p "$pristine" "$run"
echo "preparing 100000 + 64000 records ..."
"$bench" prepare "$pristine"
sqlite3 "$pristine/bench.db" <"$pristine/setup.sql"

fresh_copy() { rm -rf "$run"; cp -r "$pristine" "$run"; sync; }

# Runs a command under /usr/bin/time; sets $seconds (the "seconds:" line it
# prints, or sqlite's "Run Time: real") and $peak_kb.
measure() {
  local out="$work/out" times="$work/time"
  /usr/bin/time -v -o "$times" "$@" >"$out"
  seconds=$(awk '/^seconds:/ { print $2 } /^Run Time: real/ { print $4 }' "$out" | tail -n 1)
  peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$times")
}

# Best of three: sets $best_s and $best_kb (the peak of that run).
best_of_three() {
  best_s=""
  best_kb=""
  for _ in 1 2 3; do
    fresh_copy
    measure "$@"
    if [ -z "$best_s" ] || awk -v a="$seconds" -v b="$best_s" 'BEGIN { exit !(a < b) }'; then
      best_s=$seconds
      best_kb=$peak_kb
    fi
  done
}

updates=$(awk '$1 != "CODE" { printf "%s%s=excluded.%s", sep, $1, $1; sep = ", " }' "$pristine/layout.txt")
echo "INSERT INTO korvtbl SELECT * FROM kvt WHERE true ON CONFLICT(CODE) DO UPDATE SET $updates;" >"$work/upsert.sql"

best_of_three "$bench" upsert "$run";                      ours_a=$best_s;   ours_a_kb=$best_kb
best_of_three sqlite3 -cmd ".timer on" "$run/bench.db" ".read $work/upsert.sql"; sqlite_a=$best_s; sqlite_a_kb=$best_kb
best_of_three "$bench" append "$run";                      ours_b=$best_s;   ours_b_kb=$best_kb
best_of_three /usr/bin/python3 "$root/bench/dbase/bench_python_dbf.py" "$run"; python_b=$best_s; python_b_kb=$best_kb
best_of_three "$bench" append "$run" --no-memo;            ours_c=$best_s;   ours_c_kb=$best_kb
best_of_three "$shapelib" "$run";                          shp_c=$best_s;    shp_c_kb=$best_kb

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%8.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%6.1f MiB", k / 1024 }'; }
echo
echo "(a) append-or-update, 64000 rows into 100000 records, tag CODE kept"
echo "    korvel engine          $(ms "$ours_a")   peak $(mib "$ours_a_kb")"
echo "    sqlite3 ON CONFLICT    $(ms "$sqlite_a")   peak $(mib "$sqlite_a_kb")"
echo "    engine / sqlite3:      $(ratio "$ours_a" "$sqlite_a")x   (goal: at most 1.0x)"
echo "(b) 64000 appends with memos to a new table"
echo "    korvel engine          $(ms "$ours_b")   peak $(mib "$ours_b_kb")"
echo "    python3-dbf            $(ms "$python_b")   peak $(mib "$python_b_kb")"
echo "    python3-dbf / engine:  $(ratio "$python_b" "$ours_b")x   (goal: at least 20x)"
echo "(c) 64000 appends without memos to a new table"
echo "    korvel engine          $(ms "$ours_c")   peak $(mib "$ours_c_kb")"
echo "    shapelib               $(ms "$shp_c")   peak $(mib "$shp_c_kb")"
echo "    engine / shapelib:     $(ratio "$ours_c" "$shp_c")x   (goal: at most 1.5x)"
