#!/usr/bin/env python3
"""Times `quorv check --no-cache` (and `quorv map --depth 1000000` for the map
kinds) on one-file targets that grow by doubling.

Each input kind is written with 50,000, 100,000, ... 800,000 units; the
script prints the seconds and peak memory of every run and the ratio of each
run's time to the one before. A linear check doubles (ratio 2); a ratio
well above that marks a path that grows faster than its input. A run over
the time limit ends its kind. Run by hand:

    bench/check_scale.py [path/to/quorv] [--kinds a,b] [--sizes 50000,100000]
"""

import argparse
import os
import pathlib
import resource
import subprocess
import sys
import tempfile
import time


def parameters(n):
    # Annotated, so no finding per parameter: what grows is the one line.
    return "def f(" + ", ".join(f"a{i}: int" for i in range(n)) + ") -> None:\n    pass\n"


def parameters_per_line(n):
    # Unannotated: one finding per parameter, each on its own short line.
    return "def f(\n" + "".join(f"    a{i},\n" for i in range(n)) + ") -> None:\n    pass\n"


# Long lines sit in a function body: at module level every target is a
# finding whose excerpt repeats the whole line, so the report itself grows
# with the square of the line.
def targets(n):
    return "def f() -> None:\n    " + "x = " * n + "0\n"


def statements(n):
    return "x = 1\n" * n


def one_line_statements(n):
    return "def f() -> None:\n    " + "x = 1; " * (n - 1) + "x = 1\n"


def import_names(n):
    return "from m import (" + ", ".join(f"n{i}" for i in range(n)) + ")\n"


def functions(n):
    return "".join(f"def f{i}() -> int:\n    return {i}\n\n\n" for i in range(n))


def classes(n):
    return "".join(f"class C{i}:\n    def m(self) -> int:\n        return {i}\n\n\n" for i in range(n))


# An elif chain nests one level per branch in the tree the fact tables walk.
def elif_branches(n):
    branches = "".join(f"    elif x == {i}:\n        return {i}\n" for i in range(1, n))
    return "def f(x: int) -> int:\n    if x == 0:\n        return 0\n" + branches + "    return -1\n"


def binary_operands(n):
    return "def f(a: int) -> int:\n    return a" + " + a" * (n - 1) + "\n"


def call_arguments(n):
    return "def f() -> None:\n    g(" + ", ".join(f"a{i}" for i in range(n)) + ")\n"


def dict_entries(n):
    return "def f() -> None:\n    g({" + ", ".join(f"'k{i}': v" for i in range(n)) + "})\n"


def string_parts(n):
    return "def f() -> None:\n    g(" + " ".join(f"'s{i}'" for i in range(n)) + ")\n"


# `map --depth 1000000` over a chain of calls, f0 calling f1 calling f2 ...:
# the printed tree is as deep as the chain.
def call_chain(n):
    return "".join(f"def f{i}() -> None:\n    f{i + 1}()\n\n\n" for i in range(n - 1)) + f"def f{n - 1}() -> None:\n    pass\n"


# n layers of two functions, each calling both of the next layer: the
# expanded tree would double with every layer.
def call_layers(n):
    source = ""
    for layer in range(n):
        body = f"    a{layer + 1}()\n    b{layer + 1}()\n" if layer + 1 < n else "    pass\n"
        source += "".join(f"def {side}{layer}() -> None:\n{body}\n\n" for side in "ab")
    return source


# Map kinds: the generator, the symbol mapped and the default sizes.
MAP_KINDS = {
    "call_chain": (call_chain, "f0", "2000,4000,8000,16000"),
    "call_layers": (call_layers, "a0", "4,8,16,32"),
}

KINDS = {
    "parameters": parameters,
    "parameters_per_line": parameters_per_line,
    "targets": targets,
    "statements": statements,
    "one_line_statements": one_line_statements,
    "import_names": import_names,
    "functions": functions,
    "classes": classes,
    "elif_branches": elif_branches,
    "binary_operands": binary_operands,
    "call_arguments": call_arguments,
    "dict_entries": dict_entries,
    "string_parts": string_parts,
}


CHECK_COMMAND = ["check", "--no-cache", "--no-color"]


def map_command(symbol):
    return ["map", "--no-cache", "--color", "never", "--depth", "1000000", symbol]


def timed_check(quorv, repository, command=CHECK_COMMAND):
    """Wall and CPU seconds, peak resident kilobytes, exit code and report size of one run."""
    start = time.monotonic()
    with open(repository / "report.txt", "wb") as report:
        process = subprocess.Popen([quorv, *command], cwd=repository, stdout=report,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status), (repository / "report.txt").stat().st_size


def run_kinds(quorv, kinds, sizes, limit, repeat, configuration, source_name):
    """Runs every kind at every size in one scratch repository and prints each run; returns the worst ratio."""
    worst = 0.0
    with tempfile.TemporaryDirectory() as work:
        repository = pathlib.Path(work)
        (repository / "src").mkdir()
        (repository / "quorv.toml").write_text(configuration)
        subprocess.run(["git", "init", "-q"], cwd=repository, check=True)
        for name, make in kinds:
            previous = None
            command = CHECK_COMMAND
            kind_sizes = sizes
            if name in MAP_KINDS:
                make, symbol, default_sizes = MAP_KINDS[name]
                command = map_command(symbol)
                kind_sizes = sizes if sizes != CHECK_SIZES else [int(size) for size in default_sizes.split(",")]
            for size in kind_sizes:
                source = make(size)
                (repository / "src" / source_name).write_text(source)
                runs = [timed_check(quorv, repository, command) for _ in range(repeat)]
                seconds, cpu, peak_kb, code, report_bytes = min(runs, key=lambda run: run[1])
                ratio = "" if previous is None else f" ratio={cpu / previous:.2f}"
                if previous is not None:
                    worst = max(worst, cpu / previous)
                print(f"{name:20} units={size:7} source_mb={len(source) / 1e6:6.1f} seconds={seconds:7.2f} cpu={cpu:7.2f} "
                      f"peak_mb={peak_kb / 1024:7.0f} exit={code} report_mb={report_bytes / 1e6:7.1f}{ratio}",
                      flush=True)
                previous = cpu
                if seconds > limit:
                    print(f"{name:20} stopped: over {limit:.0f} s", flush=True)
                    break
    return worst


def scale_arguments(kinds, sizes):
    parser = argparse.ArgumentParser()
    parser.add_argument("quorv", nargs="?", default="build/quorv")
    parser.add_argument("--kinds", default=",".join(kinds))
    parser.add_argument("--sizes", default=sizes)
    parser.add_argument("--limit", type=float, default=60.0, help="seconds after which a kind stops growing")
    parser.add_argument("--repeat", type=int, default=2, help="runs per size; the one with the least CPU time counts")
    return parser.parse_args()


CHECK_SIZES = [50000, 100000, 200000, 400000, 800000]


def main():
    arguments = scale_arguments({**KINDS, **MAP_KINDS}, ",".join(str(size) for size in CHECK_SIZES))
    quorv = str(pathlib.Path(arguments.quorv).resolve())
    sizes = [int(size) for size in arguments.sizes.split(",")]
    kinds = [(kind, KINDS.get(kind)) for kind in arguments.kinds.split(",")]
    worst = run_kinds(quorv, kinds, sizes, arguments.limit, arguments.repeat, 'roots = ["src"]\n', "mod.py")
    print(f"worst ratio per doubling: {worst:.2f}")


if __name__ == "__main__":
    sys.exit(main())
