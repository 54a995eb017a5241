#!/usr/bin/env bash
# Builds the libFuzzer targets of the DBF, DBT and MDX readers and of the
# writer with clang and runs each for a short, bounded time from a seed of
# valid files. Exits non-zero
# when a target finds a crash, a sanitizer fault or a hang (the input is kept
# in build/fuzz/crashes/).
# usage: fuzz/run.sh [SECONDS_PER_TARGET]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_SANITIZE=ON -DKORVEL_BUILD_FUZZ=ON \
  -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_dbf fuzz_dbt fuzz_mdx fuzz_write fuzz_make_seeds

seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds" "$build/crashes"
"$build/fuzz/fuzz_make_seeds" "$seeds"

passed=0
failed=0
for kind in dbf dbt mdx write; do
  corpus="$build/corpus/$kind"
  mkdir -p "$corpus"
  if [ "$kind" = write ]; then
    cp "$seeds"/write-* "$corpus/"
  else
    cp "$seeds/F.$kind" "$corpus/seed"
  fi
  echo "== fuzz_$kind for ${seconds}s"
  if "$build/fuzz/fuzz_$kind" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/crashes/$kind-" -print_final_stats=1 "$corpus" 2>"$build/fuzz_$kind.log"; then
    passed=$((passed + 1))
    grep -E '^stat::number_of_executed_units' "$build/fuzz_$kind.log" || true
  else
    failed=$((failed + 1))
    tail -n 60 "$build/fuzz_$kind.log"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
