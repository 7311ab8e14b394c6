#!/usr/bin/env bash
# Times the dead-code analysis on packages of the installed CPython standard
# library: one uncached check that only parses (the dead-code rule selected
# but switched off) and one with the analysis on; the difference is what the
# analysis adds. Run by hand:
#   bench/check_stdlib_dead_code.sh [path/to/quorv]
set -euo pipefail
source "$(dirname "$0")/stdlib_tree.sh"

# The fastest of three uncached checks with the given dead-code switch, in
# seconds (the first run also warms the file cache).
time_check() {
  (IFS=,; printf 'roots = [%s]\nselect = ["QFL106"]\n\n[dead_code]\nenabled = %s\n' "${roots[*]}" "$1") > quorv.toml
  local best="" start end seconds
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    set +e
    "$quorv" check --no-cache --no-color > report.txt
    set -e
    end=$(date +%s.%N)
    seconds=$(echo "$end - $start" | bc -l)
    if [[ -z "$best" ]] || (( $(echo "$seconds < $best" | bc -l) )); then best=$seconds; fi
  done
  echo "$best"
}

parse_only=$(time_check false)
parse_only_summary=$(tail -1 report.txt)
with_analysis=$(time_check true)
printf 'files=%d parse_only_seconds=%.3f (%s) dead_code_seconds=%.3f (%s) analysis_adds_seconds=%.3f\n' \
  "$files" "$parse_only" "$parse_only_summary" "$with_analysis" "$(tail -1 report.txt)" \
  "$(echo "$with_analysis - $parse_only" | bc -l)"
