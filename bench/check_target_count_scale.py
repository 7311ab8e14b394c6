#!/usr/bin/env python3
"""Times `quorv check --no-cache` on a repository of more and more targets.

Each size writes that many Python targets of one small module each and
prints the seconds and peak memory of every run and the ratio of each
doubling's CPU time and memory to the one before. What one target costs
beyond its own sources (the catalogue, the rule selection, the shared
tables) should be paid once per run: then the figures double with the
targets at most, and the cost per target stays flat. Run by hand:

    bench/check_target_count_scale.py [path/to/quorv] [--sizes 25,50,100,200] [--repeat 2]
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

from check_scale import CHECK, timed_run

MODULE = '''"""One module of a small target."""


def total(values: list[int]) -> int:
    """The sum of the values."""
    result = 0
    for value in values:
        result += value
    return result
'''


def write_repository(repository, count):
    targets = []
    for index in range(count):
        name = f"t{index}"
        package = repository / name / "src" / f"pkg{index}"
        package.mkdir(parents=True)
        (package / "__init__.py").write_text("")
        (package / "values.py").write_text(MODULE)
        targets.append(f'[targets.{name}]\nanalyzer = "python"\nroot = "{name}"\nroots = ["src"]\n')
    (repository / "quorv.toml").write_text("\n".join(targets))
    subprocess.run(["git", "init", "-q"], cwd=repository, check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorv", nargs="?", default="build/quorv")
    parser.add_argument("--sizes", default="25,50,100,200")
    parser.add_argument("--repeat", type=int, default=2, help="runs per size; the one with the least CPU time counts")
    arguments = parser.parse_args()
    quorv = str(pathlib.Path(arguments.quorv).resolve())
    previous = None
    worst = (0.0, 0.0)
    for count in (int(size) for size in arguments.sizes.split(",")):
        with tempfile.TemporaryDirectory() as work:
            repository = pathlib.Path(work)
            write_repository(repository, count)
            runs = [timed_run(quorv, CHECK, repository) for _ in range(arguments.repeat)]
        seconds, cpu, peak_kb, code, report_bytes = min(runs, key=lambda run: run[1])
        ratio = ""
        if previous is not None:
            cpu_ratio, peak_ratio = cpu / previous[0], peak_kb / previous[1]
            worst = (max(worst[0], cpu_ratio), max(worst[1], peak_ratio))
            ratio = f" ratio cpu={cpu_ratio:.2f} peak={peak_ratio:.2f}"
        print(f"targets={count:5} seconds={seconds:6.2f} cpu={cpu:6.2f} ms_cpu_per_target={cpu / count * 1000:5.1f} "
              f"peak_mb={peak_kb / 1024:6.0f} exit={code} report_kb={report_bytes / 1e3:7.1f}{ratio}", flush=True)
        previous = (cpu, peak_kb)
    print(f"worst ratio per doubling: cpu {worst[0]:.2f}, peak {worst[1]:.2f}")


if __name__ == "__main__":
    sys.exit(main())
