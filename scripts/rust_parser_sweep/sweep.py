#!/usr/bin/env python3
"""Compares a build's Rust parser with rustc's verdicts and with the dumps of
an earlier build, over the whole corpus.

sweep.py [--build DIR] [--corpus DIR] [--before DIR] [--tree-before DIR]
         [--out DIR] [--tree] [--no-speed] [--show N]

Runs DIR/bench/bench_rust_facts_dump (built with `cmake --build DIR --target
bench_rust_facts_dump`) over CORPUS/dump.tsv into OUT (default
/work/dumps/rust-after) and reports:
  (a) files rustc accepts that the build rejects (must be 0);
  (b) files rustc rejects that the build accepts (informational);
  (c) files the earlier build accepted whose facts section differs from
      BEFORE (default /work/dumps/rust-before), with the first differing
      line; with --tree also the tree sections against TREE_BEFORE (default
      /work/dumps/rust-tree-before);
  (d) parse speed in MB/s on one thread and on all cores.
The verdicts come from CORPUS/oracle.tsv (scripts/rust_parser_sweep/
rustc_oracle.sh); files it does not list (the repository's fixtures) count
only in (c). The report is printed and written to OUT/report.txt. Exits 1
when (a) or (c) is not empty.
"""

import argparse
import os
import subprocess
import sys


def read_index(directory):
    """path -> (group, verdict, sha256)."""
    index = {}
    with open(os.path.join(directory, "index.tsv"), encoding="utf-8") as f:
        for line in f:
            path, group, verdict, digest = line.rstrip("\n").split("\t")
            index[path] = (group, verdict, digest)
    return index


def read_oracle(path):
    """path -> (verdict, line, message)."""
    oracle = {}
    with open(path, encoding="utf-8") as f:
        next(f)
        for line in f:
            fields = line.rstrip("\n").split("\t")
            oracle[fields[0]] = (fields[2], fields[3], fields[4] if len(fields) > 4 else "")
    return oracle


def sections_of(directory, group, wanted):
    """The sections of the wanted paths in one group file, as lists of lines."""
    name = group.replace("/", "+") + ".txt"
    found = {}
    current = None
    with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("@@ "):
                path = line[3:].rstrip("\n")
                current = found.setdefault(path, []) if path in wanted else None
            elif current is not None:
                current.append(line.rstrip("\n"))
    return found


def first_difference(before, after):
    for number, (old, new) in enumerate(zip(before, after), start=1):
        if old != new:
            return number, old, new
    number = min(len(before), len(after)) + 1
    return number, (before[number - 1] if number <= len(before) else "<end>"), (
        after[number - 1] if number <= len(after) else "<end>")


def cut(text, width=160):
    return text if len(text) <= width else text[:width] + "..."


def rejection(directory, group, path):
    section = sections_of(directory, group, {path}).get(path, [])
    return section[0] if section else "?"


class Report:
    def __init__(self):
        self.lines = []

    def say(self, text=""):
        print(text, flush=True)
        self.lines.append(text)


def run_dump(tool, corpus, out, tree):
    arguments = [tool] + (["--tree"] if tree else []) + ["--out", out, os.path.join(corpus, "dump.tsv")]
    subprocess.run(arguments, check=True)


def compare_dumps(report, title, before_dir, after_dir, show):
    before, after = read_index(before_dir), read_index(after_dir)
    differing = {}
    compared = 0
    for path, (group, verdict, digest) in before.items():
        if verdict != "accept" or path not in after:
            continue
        compared += 1
        if after[path][2] != digest:
            differing.setdefault(group, set()).add(path)
    count = sum(len(paths) for paths in differing.values())
    report.say(f"(c) {title}: {count} of {compared} files the earlier build accepted differ")
    shown = 0
    for group in sorted(differing):
        if shown >= show:
            break
        old = sections_of(before_dir, group, differing[group])
        new = sections_of(after_dir, group, differing[group])
        for path in sorted(differing[group]):
            if shown >= show:
                break
            number, a, b = first_difference(old.get(path, []), new.get(path, []))
            report.say(f"    {path}: line {number}")
            report.say(f"      before: {cut(a)}")
            report.say(f"      after:  {cut(b)}")
            shown += 1
    if count > shown:
        report.say(f"    ... {count - shown} more")
    return count


def verdict_lists(report, oracle, after, after_dir, show):
    wrong, lenient = [], []
    for path, (verdict, line, message) in sorted(oracle.items()):
        if path not in after:
            continue
        group, ours, _ = after[path]
        if verdict == "accept" and ours != "accept":
            wrong.append((path, group, ours))
        elif verdict == "reject" and ours == "accept":
            lenient.append((path, line, message))
    judged = sum(1 for p, (v, _, _) in oracle.items() if v in ("accept", "reject") and p in after)
    report.say(f"(a) rustc accepts, quorv rejects: {len(wrong)} of {judged} files")
    for path, group, ours in wrong[:show]:
        report.say(f"    {path}: {cut(rejection(after_dir, group, path) if ours == 'reject' else ours)}")
    if len(wrong) > show:
        report.say(f"    ... {len(wrong) - show} more")
    report.say(f"(b) rustc rejects, quorv accepts: {len(lenient)} files (informational)")
    for path, line, message in lenient[:show]:
        report.say(f"    {path}:{line}: {cut(message)}")
    if len(lenient) > show:
        report.say(f"    ... {len(lenient) - show} more")
    return len(wrong)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--corpus", default="/work/corpora/rust")
    parser.add_argument("--before", default="/work/dumps/rust-before")
    parser.add_argument("--tree-before", default="/work/dumps/rust-tree-before")
    parser.add_argument("--out", default="/work/dumps/rust-after")
    parser.add_argument("--tree", action="store_true", help="also dump and compare the syntax trees")
    parser.add_argument("--no-speed", action="store_true")
    parser.add_argument("--show", type=int, default=20, help="files listed per part")
    args = parser.parse_args()

    tool = os.path.join(os.path.abspath(args.build), "bench", "bench_rust_facts_dump")
    if not os.access(tool, os.X_OK):
        sys.exit(f"sweep: {tool} missing: cmake --build {args.build} --target bench_rust_facts_dump")
    facts_out = os.path.join(args.out, "facts")
    tree_out = os.path.join(args.out, "tree")
    run_dump(tool, args.corpus, facts_out, tree=False)
    if args.tree:
        run_dump(tool, args.corpus, tree_out, tree=True)

    report = Report()
    after = read_index(facts_out)
    verdicts = {}
    for _, verdict, _ in after.values():
        verdicts[verdict] = verdicts.get(verdict, 0) + 1
    report.say(f"sweep of {tool}: {len(after)} files: " + ", ".join(f"{v} {n}" for v, n in sorted(verdicts.items())))
    failures = verdict_lists(report, read_oracle(os.path.join(args.corpus, "oracle.tsv")), after, facts_out, args.show)
    failures += compare_dumps(report, "facts dump", args.before, facts_out, args.show)
    if args.tree:
        failures += compare_dumps(report, "tree dump", args.tree_before, tree_out, args.show)
    if not args.no_speed:
        speed = subprocess.run([tool, "--speed", os.path.join(args.corpus, "dump.tsv")], check=True,
                               capture_output=True, text=True).stdout
        report.say("(d) " + speed.strip().replace("\n", "\n    "))
    with open(os.path.join(args.out, "report.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(report.lines) + "\n")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
