#!/usr/bin/env bash
# Every C++ source, test and benchmark is formatted as .clang-format says;
# prints the files that are not.
#   scripts/layering/check_format.sh [repository root] [clang-format]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
clang_format="${2:-clang-format}"
unformatted="$(find src tests bench \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 -n 40 -P 4 "$clang_format" --dry-run 2>&1 | grep -o '^[^:]*:[0-9]*:[0-9]*: warning' |
  cut -d: -f1 | sort -u || true)"
[ -z "$unformatted" ] && exit 0
printf 'not formatted by .clang-format: %s\n' $unformatted
exit 1
