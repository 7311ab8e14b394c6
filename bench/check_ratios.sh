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
# Run by hand: bench/check_ratios.sh [path/to/quorv]
set -euo pipefail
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

# Wall seconds and peak resident megabytes of one run, into $seconds and $peak_mb.
timed() {
  local out
  /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" > /dev/null 2> /dev/null || true
  out=$(tail -1 "$work/time.txt")
  seconds=${out% *}
  peak_mb=$(( ${out#* } / 1024 ))
}
ratio() { echo "scale=3; $1 / $2" | bc -l; }

printf 'roots = ["src"]\n' > quorv.toml
timed "$quorv" check --no-cache --no-color; uncached=$seconds; uncached_peak=$peak_mb
timed taskset -c 0 "$quorv" check --no-cache --no-color; one_core=$seconds
start=$(date +%s.%N)
python3.11 -c 'import ast, pathlib
for path in sorted(pathlib.Path("src").rglob("*.py")):
    ast.parse(path.read_bytes())'
ast_seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
printf 'files=%d uncached=%.2fs one_core=%.2fs speedup=%.2f (goal >= 5)\n' "$files" "$uncached" "$one_core" \
  "$(ratio "$one_core" "$uncached")"
printf 'ast.parse=%.2fs uncached/ast=%.2f (goal <= 0.2) peak=%dMB\n' "$ast_seconds" "$(ratio "$uncached" "$ast_seconds")" \
  "$uncached_peak"

rm -rf .quorv
timed "$quorv" check --no-color; first=$seconds; first_peak=$peak_mb
timed "$quorv" check --no-color; replay=$seconds
first_size=$(stat -c %s .quorv/cache/*.db)
printf 'first cached run=%.2fs (x%.2f of uncached, goal <= 1.2) peak=%dMB replay=%.2fs (x%.3f, goal <= 0.1)\n' \
  "$first" "$(ratio "$first" "$uncached")" "$first_peak" "$replay" "$(ratio "$replay" "$uncached")"
edited=$(find src -name '*.py' | sort | head -1)
for edit in 1 2 3 4 5 6 7 8 9 10; do
  echo "x_$edit = $edit" >> "$edited"
  timed "$quorv" check --no-color
  if [[ $edit == 1 ]]; then
    printf 'after a one-line edit=%.2fs (x%.2f of uncached, goal <= 1.2) peak=%dMB\n' "$seconds" \
      "$(ratio "$seconds" "$uncached")" "$peak_mb"
  fi
done
printf 'database after ten edits=%dMB, after the first run=%dMB (x%.2f, goal <= 2)\n' \
  "$(( $(stat -c %s .quorv/cache/*.db) / 1048576 ))" "$(( first_size / 1048576 ))" \
  "$(ratio "$(stat -c %s .quorv/cache/*.db)" "$first_size")"

printf 'roots = ["src"]\nselect = ["QFL001","QFS101","QFN001"]\n' > quorv.toml
timed "$quorv" check --no-cache --no-color; small=$seconds
"$quorv" check --no-color > /dev/null || true
timed "$quorv" check --no-color; small_replay=$seconds
start=$(date +%s.%N)
find src -name '*.py' -print0 | xargs -0 sha256sum > /dev/null
sha_seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
printf 'small selection: uncached=%.2fs replay=%.2fs (x%.3f, goal <= 0.1) sha256sum=%.2fs (replay x%.2f, goal <= 2)\n' \
  "$small" "$small_replay" "$(ratio "$small_replay" "$small")" "$sha_seconds" "$(ratio "$small_replay" "$sha_seconds")"

printf 'roots = ["src"]\nselect = ["QFL106","QFL107","QFL108"]\n' > quorv.toml
timed "$quorv" check --no-cache --no-color; dead=$seconds
if command -v vulture > /dev/null; then
  timed vulture src; printf 'dead code=%.2fs vulture=%.2fs (x%.1f, goal >= 30)\n' "$dead" "$seconds" \
    "$(ratio "$seconds" "$dead")"
else
  printf 'dead code=%.2fs (vulture not installed)\n' "$dead"
fi
