# Sourced by the stdlib benchmarks: copies thirteen packages of the installed
# CPython standard library into a fresh git repository `$work` (removed on
# exit) and sets `quorv`, `roots` (TOML texts) and `files`; leaves the shell
# in `$work`.
# Run as a program, `bench/stdlib_tree.sh OUT_DIR` writes the same tree to
# OUT_DIR (replaced) and keeps it, with its quorv.toml: the tree that
# bench/check_rust_real.sh and the dupes comparisons read
# (/work/corpora/stdlib-tree).
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  [ $# -eq 1 ] || { echo "usage: bench/stdlib_tree.sh OUT_DIR" >&2; exit 2; }
  keep="$(realpath -m "$1")"
  set --
else
  keep=""
fi
quorv="$(realpath -m "${1:-build/quorv}")"
stdlib="$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
packages=(asyncio concurrent email html http importlib json logging multiprocessing unittest urllib xml xmlrpc)
if [ -n "$keep" ]; then
  rm -rf "$keep"
  mkdir -p "$keep"
  work="$keep"
else
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/src"
roots=()
for package in "${packages[@]}"; do
  cp -r "$stdlib/$package" "$work/src/$package"
  roots+=("\"src/$package\"")
done
find "$work/src" -name '__pycache__' -prune -exec rm -rf {} +
git -C "$work" init -q
files=$(find "$work/src" -name '*.py' | wc -l)
cd "$work"
if [ -n "$keep" ]; then
  (IFS=,; printf 'roots = [%s]\n' "${roots[*]}") > quorv.toml
  echo "stdlib tree: $files files in $keep"
fi
