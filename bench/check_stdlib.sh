#!/usr/bin/env bash
# Times `quorv check --no-cache` on packages of the installed CPython
# standard library and prints files per second, then times a replay of the
# cached report against it. Run by hand:
#   bench/check_stdlib.sh [path/to/quorv]
set -euo pipefail
source "$(dirname "$0")/stdlib_tree.sh"
(IFS=,; printf 'roots = [%s]\n' "${roots[*]}") > quorv.toml
timed() {
  local start end
  start=$(date +%s.%N)
  set +e
  "$@"
  code=$?
  set -e
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
}
timed "$quorv" check --no-cache --no-color > "$work/report.txt"
uncached=$seconds
printf 'files=%d exit=%d seconds=%.3f files_per_second=%.0f %s\n' "$files" "$code" "$uncached" \
  "$(echo "$files / $uncached" | bc -l)" "$(tail -1 "$work/report.txt")"

# One run publishes the report, the next replays it.
"$quorv" check --no-color > /dev/null || true
timed "$quorv" check --no-color --cache-stats > "$work/replay.txt" 2> "$work/replay.err"
cmp -s "$work/report.txt" "$work/replay.txt" || { echo "replay differs from the uncached report" >&2; exit 1; }
printf 'replay exit=%d seconds=%.3f ratio=%.3f %s\n' "$code" "$seconds" "$(echo "$seconds / $uncached" | bc -l)" \
  "$(cat "$work/replay.err")"
