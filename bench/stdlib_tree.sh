# Sourced by the stdlib benchmarks: copies thirteen packages of the installed
# CPython standard library into a fresh git repository `$work` (removed on
# exit) and sets `quorv`, `roots` (TOML texts) and `files`; leaves the shell
# in `$work`.
quorv="$(realpath "${1:-build/quorv}")"
stdlib="$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
packages=(asyncio concurrent email html http importlib json logging multiprocessing unittest urllib xml xmlrpc)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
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
