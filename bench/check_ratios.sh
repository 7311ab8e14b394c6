#!/usr/bin/env bash
# Times `quorv check` on the CPython 3.11 standard library without test/,
# lib2to3/, idlelib/ and site-packages (under roots = ["src"]) and prints each
# figure as a ratio against its peer, all in one run:
#   all cores against one core (taskset -c 0), uncached;
#   uncached against CPython's ast.parse over the same files, one thread;
#   a replay against the uncached run (default rules and a three-rule
#   selection), and the small replay against sha256sum over the same files;
#   peak memory of the default run;
#   the dead-code-only check against vulture (when installed);
#   the first cached run and the run after a one-line edit against the
#   uncached run, and the database size after ten edits against the first.
# Each timed figure is the best wall time of $REPEAT runs (default 3), shown
# with the CPU time (user+sys) of that run; the load average is printed first
# and last, as other work on the machine moves every figure; the runs a
# ratio compares take turns round by round. Times come from
# a monotonic clock around each run (GNU time counts in hundredths, too
# coarse for a replay of 20 ms) and peak memory from the run's rusage.
# Run by hand: bench/check_ratios.sh [path/to/quorv]
set -euo pipefail
repeat=${REPEAT:-3}
quorv="$(realpath "${1:-build/quorv}")"
stdlib=/usr/lib/python3.11
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src"
(cd "$stdlib" && tar cf - --exclude=./test --exclude=./lib2to3 --exclude=./idlelib --exclude=./site-packages \
  --exclude=__pycache__ --exclude=./config-3.11-x86_64-linux-gnu --exclude=./lib-dynload .) | tar xf - -C "$work/src"
find "$work/src" -type f ! -name '*.py' -delete
git -C "$work" init -q
cd "$work"
files=$(find src -name '*.py' | wc -l)

cat > "$work/timer.py" <<'PY'
import os, subprocess, sys, time
start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print(f"{time.perf_counter() - start:.4f} {usage.ru_utime + usage.ru_stime:.4f} {usage.ru_maxrss // 1024}")
PY
# Wall seconds, CPU seconds and peak resident megabytes of one run, into
# $seconds, $cpu and $peak_mb.
timed_once() {
  read -r seconds cpu peak_mb < <(python3 "$work/timer.py" "$@")
}
# The best of $repeat runs of a command that leaves nothing behind.
timed() {
  local best_seconds="" best_cpu="" best_peak=""
  for ((run = 0; run < repeat; run++)); do
    timed_once "$@"
    if [[ -z $best_seconds ]] || (( $(echo "$seconds < $best_seconds" | bc -l) )); then
      best_seconds=$seconds best_cpu=$cpu best_peak=$peak_mb
    fi
  done
  seconds=$best_seconds cpu=$best_cpu peak_mb=$best_peak
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "load average $(load)"
ratio() { echo "scale=3; $1 / $2" | bc -l; }

printf 'roots = ["src"]\n' > quorv.toml
# The runs a ratio compares take turns, round by round, so that a burst of
# other work on the machine weighs on both sides of it alike.
# keep_best NAME: $seconds, $cpu and $peak_mb become NAME's best so far.
keep_best() {
  local best="best_$1"
  if [[ -z ${!best:-} ]] || (( $(echo "$seconds < ${!best}" | bc -l) )); then
    printf -v "best_$1" '%s' "$seconds"; printf -v "cpu_$1" '%s' "$cpu"; printf -v "peak_$1" '%s' "$peak_mb"
  fi
}
for ((run = 0; run < repeat; run++)); do
  timed_once "$quorv" check --no-cache --no-color; keep_best uncached
  timed_once taskset -c 0 "$quorv" check --no-cache --no-color; keep_best one_core
  rm -rf .quorv
  timed_once "$quorv" check --no-color; keep_best first
  timed_once "$quorv" check --no-color; keep_best replay
done
uncached=$best_uncached uncached_cpu=$cpu_uncached uncached_peak=$peak_uncached
one_core=$best_one_core one_core_cpu=$cpu_one_core
first=$best_first first_cpu=$cpu_first first_peak=$peak_first
replay=$best_replay replay_cpu=$cpu_replay
timed python3.11 -c 'import ast, pathlib
for path in sorted(pathlib.Path("src").rglob("*.py")):
    ast.parse(path.read_bytes())'
ast_seconds=$seconds; ast_cpu=$cpu
printf 'files=%d uncached=%.3fs (cpu %.2fs) one_core=%.3fs (cpu %.2fs) speedup=%.2f (goal >= 5)\n' "$files" \
  "$uncached" "$uncached_cpu" "$one_core" "$one_core_cpu" "$(ratio "$one_core" "$uncached")"
printf 'ast.parse=%.3fs (cpu %.2fs) uncached/ast=%.2f (goal <= 0.2) peak=%dMB\n' "$ast_seconds" "$ast_cpu" \
  "$(ratio "$uncached" "$ast_seconds")" "$uncached_peak"

first_size=$(stat -c %s .quorv/cache/*.db)
printf 'first cached run=%.3fs (cpu %.2fs, x%.2f of uncached, goal <= 1.2) peak=%dMB\n' \
  "$first" "$first_cpu" "$(ratio "$first" "$uncached")" "$first_peak"
printf 'replay=%.3fs (cpu %.2fs, x%.3f, goal <= 0.1)\n' "$replay" "$replay_cpu" "$(ratio "$replay" "$uncached")"
edited=$(find src -name '*.py' | sort | head -1)
# The first edits take turns with uncached runs of their own.
for edit in 1 2 3 4 5 6 7 8 9 10; do
  if (( edit <= repeat )); then timed_once "$quorv" check --no-cache --no-color; keep_best edit_uncached; fi
  echo "x_$edit = $edit" >> "$edited"
  timed_once "$quorv" check --no-color
  if (( edit <= repeat )); then keep_best edit; fi
done
printf 'after a one-line edit=%.3fs (cpu %.2fs, x%.2f of uncached %.3fs, goal <= 1.2) peak=%dMB\n' "$best_edit" \
  "$cpu_edit" "$(ratio "$best_edit" "$best_edit_uncached")" "$best_edit_uncached" "$peak_edit"
printf 'database after ten edits=%dMB, after the first run=%dMB (x%.2f, goal <= 2)\n' \
  "$(( $(stat -c %s .quorv/cache/*.db) / 1048576 ))" "$(( first_size / 1048576 ))" \
  "$(ratio "$(stat -c %s .quorv/cache/*.db)" "$first_size")"

printf 'roots = ["src"]\nselect = ["QFL001","QFS101","QFN001"]\n' > quorv.toml
"$quorv" check --no-color > /dev/null || true
for ((run = 0; run < repeat; run++)); do
  timed_once "$quorv" check --no-cache --no-color; keep_best small
  timed_once "$quorv" check --no-color; keep_best small_replay
  timed_once bash -c "find src -name '*.py' -print0 | xargs -0 sha256sum"; keep_best sha
done
small=$best_small small_cpu=$cpu_small small_replay=$best_small_replay small_replay_cpu=$cpu_small_replay
sha_seconds=$best_sha sha_cpu=$cpu_sha
printf 'small selection: uncached=%.3fs (cpu %.2fs) replay=%.3fs (cpu %.2fs, x%.3f, goal <= 0.1)\n' "$small" \
  "$small_cpu" "$small_replay" "$small_replay_cpu" "$(ratio "$small_replay" "$small")"
printf 'sha256sum=%.3fs (cpu %.2fs; small replay x%.2f, goal <= 2)\n' "$sha_seconds" "$sha_cpu" \
  "$(ratio "$small_replay" "$sha_seconds")"

printf 'roots = ["src"]\nselect = ["QFL106","QFL107","QFL108"]\n' > quorv.toml
timed "$quorv" check --no-cache --no-color; dead=$seconds; dead_cpu=$cpu
if command -v vulture > /dev/null; then
  timed vulture src; printf 'dead code=%.3fs (cpu %.2fs) vulture=%.3fs (cpu %.2fs, x%.1f, goal >= 30)\n' "$dead" \
    "$dead_cpu" "$seconds" "$cpu" "$(ratio "$seconds" "$dead")"
else
  printf 'dead code=%.3fs (cpu %.2fs; vulture not installed)\n' "$dead" "$dead_cpu"
fi
echo "load average $(load)"
