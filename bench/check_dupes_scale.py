#!/usr/bin/env python3
"""Times `quorv dupes` on one file holding more and more copies of one function.

Each kind writes 250, 500, ... 4,000 copies of a 13-line function into one
file and prints the seconds and peak memory of every run and the CPU time
ratio of each doubling. The copies of one group are all linked to each
other, so a report that handles them pair by pair grows with the square of
the copies (ratio 4); handled as a group it doubles. The `ts_` and `rust_`
kinds write TypeScript and Rust, the others Python. Run by hand:

    bench/check_dupes_scale.py [path/to/quorv] [--kinds a,b] [--sizes 250,500]
"""

import sys

from check_scale import RUST_CRATE, scale_main

PYTHON = """def f{i}(items, limit):
    total = 0
    for item in items:
        if item > limit:
            total += item * 2
        else:
            total -= item
    result = []
    for k in range(total):
        result.append(k % 7)
    if not result:
        return None
    return sorted(result)


"""

TYPESCRIPT = """export function f{i}(items: number[], limit: number): number[] | null {{
  let total = 0;
  for (const item of items) {{
    if (item > limit) {{
      total += item * 2;
    }} else {{
      total -= item;
    }}
  }}
  const result: number[] = [];
  for (let k = 0; k < total; k++) result.push(k % 7);
  return result.length === 0 ? null : result.sort();
}}

"""

RUST = """pub fn f{i}(items: &[i64], limit: i64) -> Option<Vec<i64>> {{
    let mut total = 0;
    for item in items {{
        if *item > limit {{
            total += item * 2;
        }} else {{
            total -= item;
        }}
    }}
    let mut result = Vec::new();
    for k in 0..total {{
        result.push(k % 7);
    }}
    if result.is_empty() {{ None }} else {{ Some(result) }}
}}

"""


# Literal copies, each under its own name.
def copies(n):
    return "".join(PYTHON.format(i=i) for i in range(n))


# Copies whose local names differ: renamed, not exact.
def renamed_copies(n):
    return "".join(PYTHON.format(i=i).replace("total", f"total{i % 5}") for i in range(n))


# Every other copy has one more statement: two groups of copies, each
# nearly the same as the other.
def near_miss_copies(n):
    extra = "    total = abs(total)\n    result = []\n"
    return "".join(PYTHON.format(i=i).replace("    result = []\n", extra if i % 2 else "    result = []\n")
                   for i in range(n))


def ts_copies(n):
    return "".join(TYPESCRIPT.format(i=i) for i in range(n))


def rust_copies(n):
    return "".join(RUST.format(i=i) for i in range(n))


KINDS = {
    "copies": copies,
    "renamed_copies": renamed_copies,
    "near_miss_copies": near_miss_copies,
    "ts_copies": ts_copies,
    "rust_copies": rust_copies,
}

TARGETS = {
    "": ('roots = ["src"]\n', "mod.py"),
    "ts_": ('[targets.web]\nanalyzer = "typescript"\nroot = "."\nroots = ["src"]\n', "mod.ts"),
    "rust_": (RUST_CRATE, "lib.rs"),
}


def main():
    scale_main(KINDS, TARGETS, "250,500,1000,2000,4000", ["dupes"])


if __name__ == "__main__":
    sys.exit(main())
