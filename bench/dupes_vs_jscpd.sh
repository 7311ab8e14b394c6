#!/usr/bin/env bash
# Times `quorv dupes` side by side with jscpd 5.3.2 on one tree: the Python
# files of the installed CPython standard library (without its test
# packages) and the TypeScript sources under node_modules/. jscpd is
# installed into a scratch folder for this run only (`npm i -E
# jscpd@5.3.2`). Both tools look for copies of at least 60 tokens; wall time
# comes from a monotonic clock and peak memory (maximum resident set size)
# from the run's rusage, the best of $REPEAT rounds (default 3). Run by hand:
#   bench/dupes_vs_jscpd.sh [path/to/quorv]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
quorv="$(realpath "${1:-$repo/build/quorv}")"
stdlib="$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/py" "$work/tree/ts" "$work/peer"
(cd "$stdlib" && find . -name '*.py' -not -path './site-packages/*' -not -path './test/*' \
  -not -path './*/tests/*' -not -path './idlelib/idle_test/*' -print0 | tar -cf - --null -T - | tar -xf - -C "$work/tree/py")
(cd "$repo/node_modules" && find . \( -name '*.ts' -o -name '*.mts' -o -name '*.cts' \) \
  -not -name '*.d.ts' -not -name '*.d.mts' -not -name '*.d.cts' -print0 | tar -cf - --null -T - | tar -xf - -C "$work/tree/ts")
cat > "$work/tree/quorv.toml" <<'EOF'
[targets.python]
analyzer = "python"
root = "."
roots = ["py"]

[targets.web]
analyzer = "typescript"
root = "."
roots = ["ts"]
EOF
git -C "$work/tree" init -q
py_lines=$(find "$work/tree/py" -name '*.py' -print0 | xargs -0 cat | wc -l)
ts_lines=$(find "$work/tree/ts" -type f -print0 | xargs -0 cat | wc -l)
printf 'tree: %d Python lines, %d TypeScript lines\n' "$py_lines" "$ts_lines"

npm i -E --silent --no-audit --no-fund --prefix "$work/peer" jscpd@5.3.2 > /dev/null
jscpd="$work/peer/node_modules/.bin/jscpd"

cat > "$work/timer.py" <<'PY'
import os, subprocess, sys, time
out, err = sys.argv[1], sys.argv[2]
with open(out, "wb") as stdout, open(err, "wb") as stderr:
    start = time.perf_counter()
    child = subprocess.Popen(sys.argv[3:], stdout=stdout, stderr=stderr)
    _, _, usage = os.wait4(child.pid, 0)
print(f"{time.perf_counter() - start:.4f} {usage.ru_maxrss // 1024}")
PY
# Prints "seconds peak_MiB" of one run, timed by a monotonic clock (GNU time
# counts in hundredths, coarse for a run of 70 ms); its output goes to a file.
measure() {
  local name="$1"
  shift
  python3 "$work/timer.py" "$work/$name.out" "$work/$name.err" "$@"
}

cd "$work/tree"
# The two take turns, ${REPEAT:-3} rounds; each figure is its best run.
q_seconds="" j_seconds=""
for ((run = 0; run < ${REPEAT:-3}; run++)); do
  read -r seconds mib < <(measure quorv "$quorv" dupes --min-tokens 60)
  if [[ -z $q_seconds ]] || (( $(echo "$seconds < $q_seconds" | bc -l) )); then q_seconds=$seconds q_mib=$mib; fi
  # The closest jscpd run: copies of at least 60 tokens that may differ in
  # names and literals, as quorv's renamed copies do.
  read -r seconds mib < <(measure jscpd "$jscpd" --min-tokens 60 --format python,typescript \
    --ignore-identifiers --ignore-literals --reporters console --no-colors py ts)
  if [[ -z $j_seconds ]] || (( $(echo "$seconds < $j_seconds" | bc -l) )); then j_seconds=$seconds j_mib=$mib; fi
done
printf 'quorv dupes: %.3f s, %s MiB peak; %s\n' "$q_seconds" "$q_mib" "$(tail -1 "$work/quorv.err")"
printf 'jscpd 5.3.2: %.3f s, %s MiB peak; %s\n' "$j_seconds" "$j_mib" "$(grep -i 'found' "$work/jscpd.out" | tail -1)"
printf 'jscpd / quorv wall time: %.1fx\n' "$(echo "$j_seconds / $q_seconds" | bc -l)"
