#!/usr/bin/env bash
# Times `quorv check --no-cache` on a generated Cargo workspace (20 crates,
# 2,000 source files, no registry dependencies) and prints files per
# second, beside the time of the `cargo metadata` run it starts. Run by hand:
#   bench/check_rust_workspace.sh [path/to/quorv] [crates] [files-per-crate]
set -euo pipefail
quorv="$(realpath "${1:-build/quorv}")"
crates="${2:-20}"
per_crate="${3:-100}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .

members=""
for c in $(seq 1 "$crates"); do members="$members\"crates/c$c\", "; done
cat > Cargo.toml <<TOML
[workspace]
members = [${members%, }]
resolver = "2"

[workspace.lints.rust]
unsafe_code = "forbid"
unreachable_pub = "deny"
unused_must_use = "deny"

[workspace.lints.clippy]
await_holding_lock = "deny"
TOML
printf '[targets.workspace]\nanalyzer = "rust"\nroot = "."\nroots = ["crates"]\n' > quorv.toml

for c in $(seq 1 "$crates"); do
  dir="crates/c$c"
  mkdir -p "$dir/src"
  printf '[package]\nname = "c%d"\nversion = "0.1.0"\nedition = "2021"\n\n[lints]\nworkspace = true\n' "$c" > "$dir/Cargo.toml"
  domains=$((per_crate / 10))
  {
    for d in $(seq 1 "$domains"); do printf 'pub mod domain%d;\n' "$d"; done
  } > "$dir/src/lib.rs"
  for d in $(seq 1 "$domains"); do
    ddir="$dir/src/domain$d"
    mkdir -p "$ddir/main" "$ddir/_helpers"
    printf 'pub mod main;\nmod _helpers;\npub mod types;\npub mod errors;\n' > "$ddir/mod.rs"
    printf '#[derive(Debug, Clone, PartialEq)]\npub struct Record%d {\n    pub id: u64,\n    pub name: String,\n}\n' "$d" > "$ddir/types.rs"
    printf '#[derive(Debug)]\npub enum Error%d {\n    Missing(u64),\n    Invalid { reason: String },\n}\n' "$d" > "$ddir/errors.rs"
    printf 'pub mod run;\npub mod report;\npub mod check;\n' > "$ddir/main/mod.rs"
    printf 'mod format;\nmod score;\n' > "$ddir/_helpers/mod.rs"
    for f in run report check; do
      cat > "$ddir/main/$f.rs" <<RS
use crate::domain$d::types::Record$d;
use crate::domain$d::errors::Error$d;

/// Runs the $f step over the records.
pub fn $f(records: &[Record$d]) -> Result<u64, Error$d> {
    let mut total = 0u64;
    for record in records.iter().filter(|r| !r.name.is_empty()) {
        total = total.checked_add(record.id).ok_or(Error$d::Missing(record.id))?;
    }
    match total {
        0 => Err(Error$d::Invalid { reason: format!("no {} records", "$f") }),
        n => Ok(n),
    }
}
RS
    done
    for f in format score; do
      printf 'pub(crate) fn %s(value: u64) -> String {\n    let text = value.to_string();\n    text.chars().rev().collect()\n}\n' "$f" > "$ddir/_helpers/$f.rs"
    done
  done
done
files=$(find crates -name '*.rs' | wc -l)

# Wall seconds of one run, and its CPU seconds (user + system, children included).
timed() {
  local TIMEFORMAT='%R %U %S'
  local measured
  set +e
  measured=$( { time "$@" > "$work/out.txt" 2> "$work/err.txt"; } 2>&1 )
  code=$?
  set -e
  read -r seconds user system <<< "$measured"
  cpu=$(echo "$user + $system" | bc -l)
}
timed cargo metadata --format-version 1 --no-deps --manifest-path "$work/Cargo.toml"
printf 'cargo metadata: seconds=%.3f cpu_seconds=%.3f\n' "$seconds" "$cpu"
for jobs in 8 1; do
  timed "$quorv" check --no-cache --no-color --jobs "$jobs"
  cp "$work/out.txt" "$work/report.txt"
  printf 'quorv check --jobs %d: files=%d exit=%d seconds=%.3f cpu_seconds=%.3f files_per_second=%.0f %s\n' "$jobs" \
    "$files" "$code" "$seconds" "$cpu" "$(echo "$files / $seconds" | bc -l)" "$(tail -1 "$work/report.txt")"
done
