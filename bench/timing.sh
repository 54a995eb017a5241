# Timing helpers sourced by the benchmarks' run.sh scripts.

# best_ms COMMAND...: the best of five wall-clock runs, in milliseconds, with
# the command's output discarded. When before_each_run names a function, it
# runs before every run, untimed (to put files back, say).
best_ms() {
  local best="" start end ms
  for _ in 1 2 3 4 5; do
    if [ -n "${before_each_run:-}" ]; then "$before_each_run"; fi
    start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

# ratio A B: A / B with two decimals (B of 0 taken as 1).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'; }
