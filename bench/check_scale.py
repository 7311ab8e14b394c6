#!/usr/bin/env python3
"""Times `quorv check --no-cache` on one-file targets that grow by doubling.

Each input kind is written with 50,000, 100,000, ... 800,000 units; the
script prints the seconds and peak memory of every run and the ratio of each
run's time to the one before. A linear check doubles (ratio 2); a ratio
well above that marks a path that grows faster than its input. A run over
the time limit ends its kind. The Python kinds check a Python target, the
`rust_` kinds a Rust target without a manifest; the `map_` kinds run
`quorv map --depth 1000000` over a Python target instead of a check. Run by
hand:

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


# A long run of one byte: an unclosed call whose every byte opens a group.
def rust_open_parentheses(n):
    return "fn f() {\n    g(" + "(" * n + "\n}\n"


def rust_nested_modules(n):
    return "pub mod m {\n" * n + "pub fn f() {}\n" + "}\n" * n


# Nesting this deep is rare: 250 to 4,000 levels at the default sizes.
rust_nested_modules.size_divisor = 200


MAP = ["map", "--no-cache", "--color", "never", "--depth", "1000000"]


# `map --depth 1000000` over a chain of calls, f0 calling f1 calling f2 ...:
# the printed tree is as deep as the chain, and its indents alone grow with
# the square of it (512 MB of text at 16,000 calls).
def map_call_chain(n):
    return "".join(f"def f{i}() -> None:\n    f{i + 1}()\n\n\n" for i in range(n - 1)) + f"def f{n - 1}() -> None:\n    pass\n"


map_call_chain.size_divisor = 50
map_call_chain.command = [*MAP, "f0"]


# n layers of two functions, each calling both of the next layer: expanded
# in full, the tree would double with every layer (4 to 64 layers).
def map_call_layers(n):
    source = ""
    for layer in range(n):
        body = f"    a{layer + 1}()\n    b{layer + 1}()\n" if layer + 1 < n else "    pass\n"
        source += "".join(f"def {side}{layer}() -> None:\n{body}\n\n" for side in "ab")
    return source


map_call_layers.size_divisor = 12500
map_call_layers.command = [*MAP, "a0"]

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
    "rust_open_parentheses": rust_open_parentheses,
    "rust_nested_modules": rust_nested_modules,
    "map_call_chain": map_call_chain,
    "map_call_layers": map_call_layers,
}

RUST_CRATE = {
    "quorv.toml": '[targets.crate]\nanalyzer = "rust"\nroot = "."\nroots = ["src"]\n',
    "Cargo.toml": '[package]\nname = "scale"\nversion = "0.1.0"\nedition = "2021"\n',
}

# The target each kind is checked in, by the prefix of its name: the
# configuration (quorv.toml, or files by name) and the source file the
# input is written to.
TARGETS = {
    "": ('roots = ["src"]\n', "mod.py"),
    "rust_": (RUST_CRATE, "lib.rs"),
}

CHECK = ["check", "--no-cache", "--no-color"]


def timed_run(quorv, command, repository):
    """Wall and CPU seconds, peak resident kilobytes, exit code and report size of one run."""
    start = time.monotonic()
    with open(repository / "report.txt", "wb") as report:
        process = subprocess.Popen([quorv, *command], cwd=repository, stdout=report,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, os.waitstatus_to_exitcode(status), (repository / "report.txt").stat().st_size


def run_kinds(quorv, kinds, sizes, limit, repeat, configuration, source_name, command=CHECK):
    """Runs every kind at every size in one scratch repository and prints each run; returns the worst ratio."""
    worst = 0.0
    with tempfile.TemporaryDirectory() as work:
        repository = pathlib.Path(work)
        source_path = repository / "src" / source_name
        source_path.parent.mkdir(parents=True)
        files = configuration if isinstance(configuration, dict) else {"quorv.toml": configuration}
        for name, text in files.items():
            (repository / name).write_text(text)
        subprocess.run(["git", "init", "-q"], cwd=repository, check=True)
        for name, make in kinds:
            previous = None
            for size in (size // getattr(make, "size_divisor", 1) for size in sizes):
                source = make(size)
                source_path.write_text(source)
                runs = [timed_run(quorv, getattr(make, "command", command), repository) for _ in range(repeat)]
                seconds, cpu, peak_kb, code, report_bytes = min(runs, key=lambda run: run[1])
                ratio = "" if previous is None else f" ratio={cpu / previous:.2f}"
                if previous is not None:
                    worst = max(worst, cpu / previous)
                print(f"{name:22} units={size:7} source_mb={len(source) / 1e6:6.1f} seconds={seconds:7.2f} cpu={cpu:7.2f} "
                      f"peak_mb={peak_kb / 1024:7.0f} exit={code} report_mb={report_bytes / 1e6:7.1f}{ratio}",
                      flush=True)
                previous = cpu
                if seconds > limit:
                    print(f"{name:22} stopped: over {limit:.0f} s", flush=True)
                    break
    return worst


def run_targets(quorv, arguments, sizes, all_kinds, targets, command=CHECK):
    """Runs the chosen kinds, each in the target of the longest prefix of its name; returns the worst ratio."""
    worst = 0.0
    chosen = arguments.kinds.split(",")
    for prefix, (configuration, source_name) in targets.items():
        kinds = [(kind, all_kinds[kind]) for kind in chosen
                 if max((p for p in targets if kind.startswith(p)), key=len) == prefix]
        if kinds:
            worst = max(worst, run_kinds(quorv, kinds, sizes, arguments.limit, arguments.repeat, configuration,
                                         source_name, command))
    return worst


def scale_arguments(kinds, sizes):
    parser = argparse.ArgumentParser()
    parser.add_argument("quorv", nargs="?", default="build/quorv")
    parser.add_argument("--kinds", default=",".join(kinds))
    parser.add_argument("--sizes", default=sizes)
    parser.add_argument("--limit", type=float, default=60.0, help="seconds after which a kind stops growing")
    parser.add_argument("--repeat", type=int, default=2, help="runs per size; the one with the least CPU time counts")
    return parser.parse_args()


def scale_main(kinds, targets, sizes, command=CHECK):
    """Parses the command line, runs the chosen kinds and prints the worst ratio."""
    arguments = scale_arguments(kinds, sizes)
    quorv = str(pathlib.Path(arguments.quorv).resolve())
    chosen_sizes = [int(size) for size in arguments.sizes.split(",")]
    worst = run_targets(quorv, arguments, chosen_sizes, kinds, targets, command)
    print(f"worst ratio per doubling: {worst:.2f}")


def main():
    scale_main(KINDS, TARGETS, "50000,100000,200000,400000,800000")


if __name__ == "__main__":
    sys.exit(main())
