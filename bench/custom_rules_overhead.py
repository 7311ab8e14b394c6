#!/usr/bin/env python3
"""Times `quorv check --no-cache` on a generated TypeScript, Rust and Python
target, each without and with one trivial custom rule, and prints the
ratios of wall time, CPU time (user and system, the hosts included; on a
busy machine the steadier of the two) and peak memory (the largest process
of the run, the hosts included). The runs without and with the rule
alternate, so that a change in the machine's load falls on both. Run by
hand:
    bench/custom_rules_overhead.py [path/to/quorv[,path/to/other/quorv...]] [files] [runs]
Several binaries, comma-separated, alternate run by run too, each with the
venv beside it (build/venv/bin/python), unless QUORV_PYTHON is set."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

RULE = '''from quorv.rules import rule


@rule("XBENCH001", "Nothing is ever wrong.")
def nothing(context):
    return []
'''


def web_tree(root: Path, files: int) -> str:
    for index in range(files):
        module = root / "src" / f"domain{index // 20}" / f"part{index}.ts"
        module.parent.mkdir(parents=True, exist_ok=True)
        module.write_text(f'''import type {{ Item }} from "../types{index % 3}";

export function score{index}(items: Item[], limit: number): number {{
  let total = 0;
  for (const item of items) {{
    if (item.id > limit) {{
      total += item.name.length * {index};
    }} else {{
      total -= 1;
    }}
  }}
  return total;
}}
''')
    for index in range(3):
        (root / "src" / f"types{index}.ts").write_text("export interface Item {\n  id: number;\n  name: string;\n}\n")
    return 'analyzer = "typescript"\nroots = ["src"]\nrule_packs = ["typescript"]\nselect = ["QPTS"'


def rust_tree(root: Path, files: int) -> str:
    (root / "Cargo.toml").write_text('[package]\nname = "bench"\nversion = "0.1.0"\nedition = "2021"\n')
    source = root / "src"
    source.mkdir(parents=True)
    (source / "lib.rs").write_text("".join(f"pub mod part{index};\n" for index in range(files)))
    for index in range(files):
        (source / f"part{index}.rs").write_text(f'''/// Scores the items.
pub fn score{index}(items: &[u32], limit: u32) -> u32 {{
    let mut total = 0;
    for item in items {{
        if *item > limit {{
            total += item * {index};
        }}
    }}
    total
}}
''')
    return 'analyzer = "rust"\nroots = ["src"]\nselect = ["QPRS"'


def python_tree(root: Path, files: int) -> str:
    package = root / "shop"
    package.mkdir(parents=True)
    (package / "__init__.py").write_text("")
    for index in range(files):
        domain = package / f"domain{index // 20}"
        domain.mkdir(exist_ok=True)
        (domain / "__init__.py").write_text("")
        (domain / f"part{index}.py").write_text(f'''def score{index}(items: list[int], limit: int) -> int:
    total = 0
    for item in items:
        if item > limit:
            total += item * {index}
    return total
''')
    return 'analyzer = "python"\nroots = ["shop"]\nselect = ["QF"'


def configure(root: Path, head: str, custom: bool) -> None:
    rules = root / "bench_rules"
    if custom:
        rules.mkdir(exist_ok=True)
        (rules / "bench.py").write_text(RULE)
        text = head + ', "XBENCH"]\nrule_paths = ["bench_rules"]\n'
    else:
        shutil.rmtree(rules, ignore_errors=True)
        text = head + "]\n"
    (root / "quorv.toml").write_text("[targets.bench]\n" + text)


def measure(quorv: Path, root: Path, environment: dict[str, str]) -> tuple[float, float, int]:
    """The wall time, CPU time and peak resident set of one check."""
    started = time.perf_counter()
    child = subprocess.Popen([str(quorv), "check", "--no-cache", "--no-color"], cwd=root, env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = child.stderr.read().decode() if child.stderr else ""
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        sys.exit(f"check failed in {root} ({os.waitstatus_to_exitcode(status)}): {errors}")
    return elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def best_of(samples: list[tuple[float, float, int]]) -> tuple[float, float, int]:
    """The fastest wall time and CPU time and the largest peak."""
    return min(s[0] for s in samples), min(s[1] for s in samples), max(s[2] for s in samples)


def main() -> None:
    binaries = [Path(path).resolve() for path in (sys.argv[1] if len(sys.argv) > 1 else "build/quorv").split(",")]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    environments = []
    for quorv in binaries:
        environment = dict(os.environ)
        environment.setdefault("QUORV_PYTHON", str(quorv.parent / "venv" / "bin" / "python"))
        environments.append(environment)
    print(f"{files} files per target, best of {runs}; ratio = with one trivial custom rule / without")
    print(f"{'target':<12}{'without s':>10}{'with s':>10}{'time':>8}{'CPU s':>14}{'CPU':>8}{'without MB':>12}"
          f"{'with MB':>10}{'memory':>8}  binary")
    with tempfile.TemporaryDirectory() as work:
        for name, build in (("typescript", web_tree), ("rust", rust_tree), ("python", python_tree)):
            root = Path(work) / name
            root.mkdir()
            head = build(root, files)
            samples: dict[tuple[int, bool], list[tuple[float, float, int]]] = {}
            for _ in range(runs):
                for custom in (False, True):
                    configure(root, head, custom)
                    for index, quorv in enumerate(binaries):
                        samples.setdefault((index, custom), []).append(measure(quorv, root, environments[index]))
            for index, quorv in enumerate(binaries):
                plain_time, plain_cpu, plain_peak = best_of(samples[(index, False)])
                custom_time, custom_cpu, custom_peak = best_of(samples[(index, True)])
                print(f"{name:<12}{plain_time:>10.2f}{custom_time:>10.2f}{custom_time / plain_time:>8.2f}"
                      f"{plain_cpu:>7.2f}{custom_cpu:>7.2f}{custom_cpu / plain_cpu:>8.2f}{plain_peak / 1024:>12.0f}"
                      f"{custom_peak / 1024:>10.0f}{custom_peak / plain_peak:>8.2f}  {quorv}")


if __name__ == "__main__":
    main()
