#!/usr/bin/env bash
# Times `quorv check --no-cache` on a workspace of real crates (made by
# bench/rust_debian_workspace.py when absent): wall and CPU seconds on 8
# threads, with --jobs 1, and with --jobs 1 pinned to one core; MB of Rust
# source per CPU second; and, in the same run, the Python check's CPU
# seconds per MB on the standard-library tree. Then counts the opens of each
# .rs file in one run under strace. Each timing is the best of RUNS. With a
# BEFORE binary each Rust timing runs it too, alternated with QUORV run by
# run, and prints how many times faster QUORV is in wall and CPU time, and
# whether both reports are the same. Run by hand:
#   bench/check_rust_real.sh [path/to/quorv] [RUNS] [WORKSPACE] [STDLIB_TREE] [BEFORE]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quorv="$(realpath "${1:-build/quorv}")"
runs="${2:-3}"
workspace="${3:-/work/corpora/rust-bench}"
stdlib_tree="${4:-/work/corpora/stdlib-tree}"
before="${5:+$(realpath "$5")}"
[ -f "$workspace/quorv.toml" ] || python3 "$here/rust_debian_workspace.py" "$workspace"
[ -f "$stdlib_tree/quorv.toml" ] || { echo "no standard-library tree at $stdlib_tree" >&2; exit 2; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

megabytes() { find "$1" -name "$2" -type f -print0 | du -cb --files0-from=- | tail -1 | awk '{print $1 / 1e6}'; }

# One timed run of a command in a directory: its wall and CPU seconds (user
# + system, children included), exit code and output in $scratch/out.txt.
timed_once() {
  local directory="$1" TIMEFORMAT='%R %U %S' measured user system
  shift
  set +e
  measured=$( { time (cd "$directory" && "$@" > "$scratch/out.txt" 2> "$scratch/err.txt"); } 2>&1 )
  code=$?
  set -e
  read -r wall user system <<< "$measured"
  cpu=$(echo "$user + $system" | bc -l)
}

smaller() { [ "$1" = 0 ] || (( $(echo "$2 < $1" | bc -l) )); }

# Best wall and best CPU seconds of RUNS runs of a command in a directory.
best() {
  local directory="$1"
  shift
  best_wall=0 best_cpu=0
  for _ in $(seq 1 "$runs"); do
    timed_once "$directory" "$@"
    if smaller "$best_wall" "$wall"; then best_wall=$wall; fi
    if smaller "$best_cpu" "$cpu"; then best_cpu=$cpu; fi
  done
}

# The same for a Rust check by QUORV and by BEFORE, alternated run by run:
# best_wall/best_cpu for QUORV, before_wall/before_cpu for BEFORE, and
# same_report=yes when the last reports of both are byte-identical.
best_alternated() {
  local directory="$1"
  shift
  best_wall=0 best_cpu=0 before_wall=0 before_cpu=0 before_code=0
  for _ in $(seq 1 "$runs"); do
    timed_once "$directory" "${@/#QUORV/$before}"
    before_code=$code
    cp "$scratch/out.txt" "$scratch/before.txt"
    if smaller "$before_wall" "$wall"; then before_wall=$wall; fi
    if smaller "$before_cpu" "$cpu"; then before_cpu=$cpu; fi
    timed_once "$directory" "${@/#QUORV/$quorv}"
    if smaller "$best_wall" "$wall"; then best_wall=$wall; fi
    if smaller "$best_cpu" "$cpu"; then best_cpu=$cpu; fi
  done
  same_report=no
  if cmp -s "$scratch/out.txt" "$scratch/before.txt"; then same_report=yes; fi
}

rust_mb=$(megabytes "$workspace/crates" '*.rs')
rust_files=$(find "$workspace/crates" -name '*.rs' -type f | wc -l)
python_mb=$(megabytes "$stdlib_tree/src" '*.py')
echo "quorv: $quorv ($runs runs each, best kept)${before:+; before: $before, alternated run by run}"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Rust workspace: $workspace, $rust_files .rs files, $rust_mb MB"
for label in "--jobs 8" "--jobs 1" "taskset -c 0 --jobs 1"; do
  case "$label" in
    "--jobs 8") command=(QUORV check --no-cache --no-color --jobs 8) ;;
    "--jobs 1") command=(QUORV check --no-cache --no-color --jobs 1) ;;
    *) command=(taskset -c 0 QUORV check --no-cache --no-color --jobs 1) ;;
  esac
  if [ -n "$before" ]; then
    best_alternated "$workspace" "${command[@]}"
    printf 'before %-20s exit=%d wall=%.2f s cpu=%.2f s  %.2f MB per CPU second\n' "$label:" "$before_code" \
      "$before_wall" "$before_cpu" "$(echo "$rust_mb / $before_cpu" | bc -l)"
  else
    command=("${command[@]/#QUORV/$quorv}")
    best "$workspace" "${command[@]}"
  fi
  printf 'rust %-22s exit=%d wall=%.2f s cpu=%.2f s  %.2f MB per CPU second  %s\n' "$label:" "$code" "$best_wall" \
    "$best_cpu" "$(echo "$rust_mb / $best_cpu" | bc -l)" "$(tail -1 "$scratch/out.txt")"
  if [ -n "$before" ]; then
    printf 'ratio %-21s %.1fx faster in wall time, %.1fx in CPU time; same report: %s\n' "$label:" \
      "$(echo "$before_wall / $best_wall" | bc -l)" "$(echo "$before_cpu / $best_cpu" | bc -l)" "$same_report"
  fi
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
