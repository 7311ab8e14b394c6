#!/usr/bin/env bash
# Times `quorv check --no-cache` on a generated SvelteKit tree and on a
# Python tree with the same number of files and prints files per second for
# each, with their ratio. With a second binary it then times the web check
# and `dupes` of both on the same tree, alternated, checks that their
# reports are the same bytes and prints the speed-up. Run by hand:
#   bench/check_web_tree.sh [path/to/quorv] [domains] [files-per-domain] [path/to/older-quorv] [rounds]
set -euo pipefail
quorv="$(realpath "${1:-build/quorv}")"
domains="${2:-200}"
per_domain="${3:-15}"
older="${4:+$(realpath "$4")}"
rounds="${5:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

web="$work/web"
mkdir -p "$web/src/routes"
cd "$web"
printf '[targets.web]\nanalyzer = "svelte"\nroot = "."\nroots = ["src"]\nrule_packs = ["sveltekit"]\n' > quorv.toml
printf '{ "extends": "./.svelte-kit/tsconfig.json", "compilerOptions": { "strict": true } }\n' > tsconfig.json
printf '{ "name": "bench", "private": true, "type": "module" }\n' > package.json
printf 'export default { kit: { alias: { $ui: "src/lib/ui" } } };\n' > svelte.config.js
for d in $(seq 1 "$domains"); do
  dir="src/lib/domain$d"
  mkdir -p "$dir/main" "$dir/_helpers" "src/routes/domain$d"
  printf 'export interface Record%d {\n  id: number;\n  name: string;\n}\n' "$d" > "$dir/types.ts"
  for f in $(seq 1 $((per_domain - 3))); do
    cat > "$dir/_helpers/part$f.ts" <<TS
import type { Record$d } from "../types";

export function score$f(records: Record$d[], limit: number): number {
  let total = 0;
  for (const record of records) {
    if (record.id > limit) {
      total += record.name.length * $f;
    } else {
      total -= 1;
    }
  }
  return total;
}
TS
  done
  {
    printf 'import type { Record%d } from "../types";\n' "$d"
    for f in $(seq 1 $((per_domain - 3))); do printf 'import { score%d } from "../_helpers/part%d";\n' "$f" "$f"; done
    printf '\nexport function run(records: Record%d[]): number {\n  return 0' "$d"
    for f in $(seq 1 $((per_domain - 3))); do printf ' + score%d(records, %d)' "$f" "$f"; done
    printf ';\n}\n'
  } > "$dir/main/index.ts"
  cat > "src/routes/domain$d/+page.svelte" <<SV
<script lang="ts">
  import { run } from "\$lib/domain$d/main";
  let count = \$state(0);
  const total = \$derived(run([]) + count);
</script>

<button onclick={() => (count += 1)}>{total}</button>
SV
done
web_files=$(find src -type f | wc -l)

python="$work/python"
mkdir -p "$python/app"
cd "$python"
printf '[targets.app]\nanalyzer = "python"\nroot = "."\nroots = ["app"]\n' > quorv.toml
touch app/__init__.py
for d in $(seq 1 "$domains"); do
  dir="app/domain$d"
  mkdir -p "$dir/main" "$dir/_helpers"
  touch "$dir/__init__.py" "$dir/main/__init__.py" "$dir/_helpers/__init__.py"
  for f in $(seq 1 $((per_domain - 3))); do
    cat > "$dir/_helpers/part$f.py" <<PY
def score$f(records: list[tuple[int, str]], limit: int) -> int:
    total = 0
    for record_id, name in records:
        if record_id > limit:
            total += len(name) * $f
        else:
            total -= 1
    return total
PY
  done
done
python_files=$(find app -type f | wc -l)

timed() {
  local start end
  start=$(date +%s.%N)
  "$quorv" check --no-cache --no-color > "$work/report.txt" || true
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
}
cd "$web"
timed
web_seconds=$seconds
printf 'web files=%d seconds=%.3f files_per_second=%.0f %s\n' "$web_files" "$web_seconds" \
  "$(echo "$web_files / $web_seconds" | bc -l)" "$(tail -1 "$work/report.txt")"
cd "$python"
timed
python_seconds=$seconds
printf 'python files=%d seconds=%.3f files_per_second=%.0f %s\n' "$python_files" "$python_seconds" \
  "$(echo "$python_files / $python_seconds" | bc -l)" "$(tail -1 "$work/report.txt")"
printf 'python/web files-per-second ratio=%.2f\n' \
  "$(echo "($python_files / $python_seconds) / ($web_files / $web_seconds)" | bc -l)"

[ -n "$older" ] || exit 0

# Best of the rounds for each binary, the two taking turns so that a change
# of the machine's load falls on both. Wall time and CPU time (user + system,
# the steadier figure on a loaded machine) are each the best of the rounds.
pin=()
best_of() {
  local binary="$1" output="$2" best="" best_cpu="" times wall cpu
  shift 2
  for _ in $(seq 1 "$rounds"); do
    times=$({ TIMEFORMAT='%R %U %S'; time "${pin[@]}" "$binary" "$@" > "$output" 2>&1 || true; } 2>&1)
    wall=$(echo "$times" | cut -d' ' -f1)
    cpu=$(echo "$times" | awk '{print $2 + $3}')
    if [ -z "$best" ] || [ "$(echo "$wall < $best" | bc -l)" = 1 ]; then best=$wall; fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" = 1 ]; then best_cpu=$cpu; fi
  done
  echo "$best $best_cpu"
}
smaller() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
compare() {
  local label="$1"
  shift
  local new_best="" old_best="" new_cpu="" old_cpu="" new old
  for _ in 1 2; do
    new=$(best_of "$quorv" "$work/new.txt" "$@")
    old=$(best_of "$older" "$work/old.txt" "$@")
    new_best=$(smaller "$new_best" "${new% *}")
    new_cpu=$(smaller "$new_cpu" "${new#* }")
    old_best=$(smaller "$old_best" "${old% *}")
    old_cpu=$(smaller "$old_cpu" "${old#* }")
  done
  local same=identical
  # dupes prints its own run time in its summary line; the rest must match.
  if ! cmp -s <(sed 's/ in [0-9.]*s (advisory)/ (advisory)/' "$work/new.txt") \
    <(sed 's/ in [0-9.]*s (advisory)/ (advisory)/' "$work/old.txt"); then same=DIFFERENT; fi
  printf '%s new=%.3fs older=%.3fs speed-up=%.2fx cpu new=%.3fs older=%.3fs speed-up=%.2fx reports %s\n' \
    "$label" "$new_best" "$old_best" "$(echo "$old_best / $new_best" | bc -l)" "$new_cpu" "$old_cpu" \
    "$(echo "$old_cpu / $new_cpu" | bc -l)" "$same"
}
cd "$web"
printf 'load: %s\n' "$(uptime | sed 's/.*load average/load average/')"
pin=()
compare "web check --no-cache" check --no-cache --no-color
compare "web dupes" dupes
pin=(taskset -c 0)
compare "web check --no-cache, 1 thread" check --no-cache --no-color
compare "web dupes, 1 thread" dupes
