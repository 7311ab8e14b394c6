#!/usr/bin/env bash
# Times `quorv check --no-cache` on a workspace of real crates (made by
# bench/rust_debian_workspace.py when absent): wall and CPU seconds on 8
# threads, with --jobs 1, and with --jobs 1 pinned to one core; MB of Rust
# source per CPU second; and, in the same run, the Python check's CPU
# seconds per MB on the standard-library tree. Then counts the opens of each
# .rs file in one run under strace. Each timing is the best of RUNS. Run by
# hand:
#   bench/check_rust_real.sh [path/to/quorv] [RUNS] [WORKSPACE] [STDLIB_TREE]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quorv="$(realpath "${1:-build/quorv}")"
runs="${2:-3}"
workspace="${3:-/work/corpora/rust-bench}"
stdlib_tree="${4:-/work/corpora/stdlib-tree}"
[ -f "$workspace/quorv.toml" ] || python3 "$here/rust_debian_workspace.py" "$workspace"
[ -f "$stdlib_tree/quorv.toml" ] || { echo "no standard-library tree at $stdlib_tree" >&2; exit 2; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

megabytes() { find "$1" -name "$2" -type f -print0 | du -cb --files0-from=- | tail -1 | awk '{print $1 / 1e6}'; }

# Best wall and best CPU seconds (user + system, children included) of RUNS
# runs of a command in a directory.
best() {
  local directory="$1" TIMEFORMAT='%R %U %S' measured wall user system
  shift
  best_wall=0 best_cpu=0
  for _ in $(seq 1 "$runs"); do
    set +e
    measured=$( { time (cd "$directory" && "$@" > "$scratch/out.txt" 2> "$scratch/err.txt"); } 2>&1 )
    code=$?
    set -e
    read -r wall user system <<< "$measured"
    cpu=$(echo "$user + $system" | bc -l)
    if [ "$best_wall" = 0 ] || (( $(echo "$wall < $best_wall" | bc -l) )); then best_wall=$wall; fi
    if [ "$best_cpu" = 0 ] || (( $(echo "$cpu < $best_cpu" | bc -l) )); then best_cpu=$cpu; fi
  done
}

rust_mb=$(megabytes "$workspace/crates" '*.rs')
rust_files=$(find "$workspace/crates" -name '*.rs' -type f | wc -l)
python_mb=$(megabytes "$stdlib_tree/src" '*.py')
echo "quorv: $quorv ($runs runs each, best kept)"
echo "Rust workspace: $workspace, $rust_files .rs files, $rust_mb MB"
for label in "--jobs 8" "--jobs 1" "taskset -c 0 --jobs 1"; do
  case "$label" in
    "--jobs 8") best "$workspace" "$quorv" check --no-cache --no-color --jobs 8 ;;
    "--jobs 1") best "$workspace" "$quorv" check --no-cache --no-color --jobs 1 ;;
    *) best "$workspace" taskset -c 0 "$quorv" check --no-cache --no-color --jobs 1 ;;
  esac
  printf 'rust %-22s exit=%d wall=%.2f s cpu=%.2f s  %.2f MB per CPU second  %s\n' "$label:" "$code" "$best_wall" \
    "$best_cpu" "$(echo "$rust_mb / $best_cpu" | bc -l)" "$(tail -1 "$scratch/out.txt")"
done
best "$stdlib_tree" "$quorv" check --no-cache --no-color
printf 'python stdlib tree (%s MB): exit=%d wall=%.2f s cpu=%.2f s  %.3f CPU seconds per MB  %.2f MB per CPU second\n' \
  "$python_mb" "$code" "$best_wall" "$best_cpu" "$(echo "$best_cpu / $python_mb" | bc -l)" \
  "$(echo "$python_mb / $best_cpu" | bc -l)"

if command -v strace > /dev/null; then
  (cd "$workspace" && strace -f -qq -e trace=openat -o "$scratch/trace" "$quorv" check --no-cache --no-color \
    > /dev/null 2>&1) || true
  # Files are opened beneath directory handles, so names need not be whole
  # paths: the count is of successful opens of any .rs name.
  opens=$(grep -E 'openat\(.*\.rs", ' "$scratch/trace" | grep -vc '= -1 ' || true)
  printf 'openat of .rs files in one check --no-cache: %d for %d files, %.2f per file\n' "$opens" "$rust_files" \
    "$(echo "$opens / $rust_files" | bc -l)"
else
  echo "strace not installed: no open count"
fi
