#!/usr/bin/env bash
# Times `quorv map` on the installed CPython standard library against an
# uncached `quorv check` of the same tree: the index built without the cache,
# a cold run that builds and publishes it, a warm run that reads it back, and
# a warm upstream walk (which resolves every call of the index). The
# directories of deliberately broken test sources are left out, as are
# installed third-party packages. The map runs name `src` as their import
# root, so that the library's own absolute imports resolve. Run by hand:
#   bench/map_stdlib.sh [path/to/quorv]
set -euo pipefail
quorv="$(realpath "${1:-build/quorv}")"
stdlib="$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$stdlib" "$work/src"
rm -rf "$work/src/site-packages" "$work/src/test" "$work/src/lib2to3/tests" "$work/src/idlelib/idle_test"
find "$work/src" -name '__pycache__' -prune -exec rm -rf {} +
git -C "$work" init -q
printf 'roots = ["src"]\n' > "$work/quorv.toml"
files=$(find "$work/src" -name '*.py' | wc -l)
cd "$work"

timed() {
  local start end
  start=$(date +%s.%N)
  set +e
  "$@" > "$work/out.txt" 2> "$work/err.txt"
  code=$?
  set -e
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
}

timed "$quorv" check --no-cache --no-color
check=$seconds
printf 'files=%d check --no-cache: exit=%d seconds=%.3f\n' "$files" "$code" "$check"

timed "$quorv" map --root src --no-cache shutil.copytree
printf 'map --no-cache: exit=%d seconds=%.3f ratio_to_check=%.2f\n' "$code" "$seconds" "$(echo "$seconds / $check" | bc -l)"

rm -rf .quorv
timed "$quorv" map --root src --cache-stats shutil.copytree
printf 'map cold: exit=%d seconds=%.3f ratio_to_check=%.2f %s\n' "$code" "$seconds" "$(echo "$seconds / $check" | bc -l)" \
  "$(cat "$work/err.txt")"

timed "$quorv" map --root src --cache-stats shutil.copytree
printf 'map warm: exit=%d seconds=%.3f %s\n' "$code" "$seconds" "$(cat "$work/err.txt")"

timed "$quorv" map --root src --cache-stats --direction upstream shutil.copyfile
printf 'map warm upstream: exit=%d seconds=%.3f tree_lines=%d\n' "$code" "$seconds" "$(wc -l < "$work/out.txt")"
