#!/usr/bin/env bash
# Asks rustc whether each Rust file of a list parses, with the file's
# edition, and writes the verdicts:
#   rustc_oracle.sh [FILES] [OUT] [JOBS]
# FILES has `path<TAB>edition` lines (default /work/corpora/rust/files.txt);
# OUT (default: oracle.tsv beside FILES) gets a header line, then one line a
# file, sorted by path: path, edition, verdict, line, rustc's first error.
# `-Zunpretty=normal` parses the one file and prints it back: no expansion,
# no name resolution, no following of `mod` declarations. A verdict is
# `accept`, `reject` (an error of the lexer or parser, with its line), or
# `unreadable` (rustc could not read the file as UTF-8: no parse verdict).
set -euo pipefail
files="${1:-/work/corpora/rust/files.txt}"
out="${2:-$(dirname "$files")/oracle.tsv}"
jobs="${3:-$(nproc)}"
command -v rustc >/dev/null || { echo "rustc_oracle: rustc not found" >&2; exit 2; }
# The toolchain's own binary: rustup's proxy costs a third more per file.
RUSTC="$(rustup which rustc 2>/dev/null || command -v rustc)"
export RUSTC

verdict() {
  local path="$1" edition="$2" errors line message verdict=accept
  if ! errors=$(RUSTC_BOOTSTRAP=1 "$RUSTC" -Zunpretty=normal --edition "$edition" "$path" 2>&1 >/dev/null); then
    message=$(grep -m1 '^error' <<< "$errors" || true)
    line=$(grep -m1 -oE -- '--> .*:[0-9]+:[0-9]+$' <<< "$errors" | sed -E 's/.*:([0-9]+):[0-9]+$/\1/' || true)
    verdict=reject
    [[ "$message" == *"couldn't read"* ]] && verdict=unreadable
    [ -n "$message" ] || message="rustc failed without an error line"
  fi
  # One short write a file, so parallel workers never interleave a line.
  message="${message//$'\t'/ }"
  printf '%s\t%s\t%s\t%s\t%s\n' "$path" "$edition" "$verdict" "${line:-0}" "${message:0:300}"
}
export -f verdict

unsorted="$(mktemp)"
trap 'rm -f "$unsorted"' EXIT
start=$(date +%s.%N)
tr '\t' '\n' < "$files" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'verdict "$0" "$1"' >> "$unsorted"
seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
{
  printf 'path\tedition\tverdict\tline\tmessage\n'
  LC_ALL=C sort -t $'\t' -k1,1 "$unsorted"
} > "$out"
printf 'rustc oracle: %s, %d files, %d jobs, %.1f s: %s\n' "$("$RUSTC" --version)" "$(wc -l < "$files")" "$jobs" \
  "$seconds" "$(tail -n +2 "$out" | cut -f3 | sort | uniq -c | awk '{printf "%s %s ", $2, $1}')"
