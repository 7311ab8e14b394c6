#!/usr/bin/env python3
"""The web parser sweep: one build of quorv against the TypeScript compiler
and against the facts dump of an earlier build, over the whole corpus.

sweep.py --build BUILD_DIR [--list LIST] [--before DIR] [--out DIR]
         [--threads N] [--tree-before DIR]

It runs, in one go:
  the compiler's verdict (typescript_oracle.mjs) over LIST, into OUT/oracle.tsv;
  the build's facts dump (bench/bench_web_facts_dump) over LIST, into OUT/facts;
  with --tree-before, the build's tree dump into OUT/tree as well;
  the build's speed (bench/bench_web_facts --list LIST --threads N);
and writes OUT/report.txt (also printed):
  (a) files the compiler accepts and quorv rejects (must become 0), grouped
      by quorv's message; apart from them, those that one of quorv's own
      early errors rejects (the compiler's parser leaves those to its
      checker) and Svelte components rejected for their markup;
  (b) files the compiler rejects and quorv accepts (informational);
  (c) files whose facts section differs from the one in BEFORE, among the
      files BEFORE accepted, each with its first differing line (and the same
      for the trees with --tree-before);
  (d) speed: quorv's checked parse and facts path in MB/s on one thread and
      on N threads, and the compiler's createSourceFile in MB/s on one thread.
A .svelte file counts by its scripts for the compiler (its markup is not
checked there); the speed figures read the TypeScript and JavaScript files
only.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CORPUS = "/work/corpora/npm"


# The early errors quorv checks itself; the compiler's parser leaves them to
# its binder and checker, so its verdict does not decide them.
EARLY_ERROR = re.compile(
    r'"(Duplicate parameter name|Export .* is not defined|Identifier .* has already been declared|Illegal (break|continue|return)'
    r'|Invalid (destructuring assignment target|left-hand side)|More than one default clause|Octal (escape sequences|literals)'
    r' are not allowed|Strict mode code may not include a with|Undefined label|Unexpected eval or arguments)')

REJECTION_KINDS = [
    ("syntax", "the compiler accepts, quorv rejects (must become 0)"),
    ("early error", "the compiler's parser accepts, one of quorv's own early errors rejects (its checker decides: judge each)"),
    ("svelte", "the compiler accepts every script, quorv rejects the component outside its scripts (markup the compiler does not read)"),
]


# The top-level script elements as the oracle finds them.
SCRIPT = re.compile(rb"""<script((?:\s+[^\s=>/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*)\s*>([\s\S]*?)</script\s*>""")


def in_svelte_script(path, offset):
    with open(path, "rb") as f:
        text = f.read()
    return any(m.start(2) <= offset <= m.end(2) for m in SCRIPT.finditer(text))


def rejection_kind(path, rejection):
    if EARLY_ERROR.search(rejection):
        return "early error"
    span = re.match(r"rejected \S+ (\d+)-", rejection)
    if path.endswith(".svelte") and span and not in_svelte_script(path, int(span.group(1))):
        return "svelte"
    return "syntax"


def run(command, log):
    print("+ " + " ".join(command), file=sys.stderr, flush=True)
    result = subprocess.run(command, stdout=subprocess.PIPE, text=True, check=True)
    log.append(result.stdout)
    return result.stdout


def read_index(directory):
    """path -> (group, verdict, digest) of a dump's index."""
    index = {}
    with open(os.path.join(directory, "index.tsv")) as f:
        for line in f:
            path, group, verdict, digest = line.rstrip("\n").split("\t")
            index[path] = (group, verdict, digest)
    return index


def read_oracle(path):
    """path -> (verdict, line, column, code, message)."""
    verdicts = {}
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            verdicts[fields[0]] = (fields[3], fields[5], fields[6], fields[7], fields[8])
    return verdicts


def group_file(directory, group):
    return os.path.join(directory, group.replace("/", "+") + ".txt")


def sections(path, wanted):
    """The sections of the files in `wanted` in one group file, as lists of lines."""
    found = {}
    current = None
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith("@@ "):
                name = line[3:].rstrip("\n")
                current = found.setdefault(name, []) if name in wanted else None
            if current is not None:
                current.append(line.rstrip("\n"))
    return found


def first_difference(before, after):
    for number, (old, new) in enumerate(zip(before, after)):
        if old != new:
            return number, old, new
    number = min(len(before), len(after))
    return number, (before[number] if number < len(before) else "<end>"), (
        after[number] if number < len(after) else "<end>")


def rejection_of(directory, index, paths):
    """path -> the `rejected` line of its section in a dump."""
    by_group = collections.defaultdict(set)
    for path in paths:
        by_group[index[path][0]].add(path)
    found = {}
    for group, wanted in by_group.items():
        for path, lines in sections(group_file(directory, group), wanted).items():
            found[path] = next((l.strip() for l in lines if l.lstrip().startswith("rejected ")), "rejected ?")
    return found


def differences(before_dir, after_dir, before, after):
    """Files accepted before whose sections differ, each with its first differing line."""
    changed = sorted(p for p, (g, verdict, digest) in before.items()
                     if verdict == "accept" and p in after and after[p][2] != digest)
    by_group = collections.defaultdict(set)
    for path in changed:
        by_group[before[path][0]].add(path)
    rows = []
    for group in sorted(by_group):
        wanted = by_group[group]
        old = sections(group_file(before_dir, group), wanted)
        new = sections(group_file(after_dir, after[next(iter(wanted))][0]), wanted)
        for path in sorted(wanted):
            rows.append((path, *first_difference(old.get(path, []), new.get(path, []))))
    return rows


def speed_figures(bench_output, oracle_output):
    lines = [l for l in bench_output.splitlines() if re.match(r"(checked parse|facts),", l)]
    lines += [l for l in oracle_output.splitlines() if "createSourceFile" in l]
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="quorv build directory with the bench programs built")
    parser.add_argument("--list", default=os.path.join(CORPUS, "dump.tsv"))
    parser.add_argument("--before", default="/work/dumps/web-before")
    parser.add_argument("--tree-before", help="compare the trees with this dump too")
    parser.add_argument("--out", default="/work/dumps/web-after")
    parser.add_argument("--threads", type=int, default=8)
    args = parser.parse_args()
    dump_tool = os.path.join(args.build, "bench", "bench_web_facts_dump")
    bench_tool = os.path.join(args.build, "bench", "bench_web_facts")
    os.makedirs(args.out, exist_ok=True)
    log = []

    oracle_path = os.path.join(args.out, "oracle.tsv")
    oracle_output = run(["node", "--max-old-space-size=8000", os.path.join(HERE, "typescript_oracle.mjs"),
                         args.list, oracle_path], log)
    run([dump_tool, "--out", os.path.join(args.out, "facts"), args.list], log)
    if args.tree_before:
        run([dump_tool, "--tree", "--out", os.path.join(args.out, "tree"), args.list], log)
    bench_output = run([bench_tool, "--list", args.list, "--threads", str(args.threads)], log)

    oracle = read_oracle(oracle_path)
    facts = read_index(os.path.join(args.out, "facts"))
    wrongly_rejected = sorted(p for p, v in facts.items() if v[1] == "reject" and oracle[p][0] == "accept")
    wrongly_accepted = sorted(p for p, v in facts.items() if v[1] == "accept" and oracle[p][0] == "reject")
    report = [f"files: {len(facts)}; quorv rejects {sum(v[1] == 'reject' for v in facts.values())}, "
              f"the compiler rejects {sum(v[0] == 'reject' for v in oracle.values())}"]

    rejections = rejection_of(os.path.join(args.out, "facts"), facts, wrongly_rejected)
    kinds = collections.defaultdict(list)
    for path in wrongly_rejected:
        kinds[rejection_kind(path, rejections[path])].append(path)
    for kind, title in REJECTION_KINDS:
        paths = kinds[kind]
        report.append(f"\n(a{'' if kind == 'syntax' else ', ' + kind}) {title}: {len(paths)}")
        by_message = collections.defaultdict(list)
        for path in paths:
            by_message[re.sub(r"^rejected \S+ \S+ ", "", rejections[path])].append(path)
        for message, group in sorted(by_message.items(), key=lambda item: (-len(item[1]), item[0])):
            report.append(f"  {len(group)} x {message}")
            report.extend(f"    {p}: {rejections[p]}" for p in group)

    report.append(f"\n(b) the compiler rejects, quorv accepts: {len(wrongly_accepted)}")
    for path in wrongly_accepted:
        verdict, line, column, code, message = oracle[path]
        report.append(f"  {path}:{line}:{column}: {code} {message}")

    comparisons = [("facts", args.before)] + ([("tree", args.tree_before)] if args.tree_before else [])
    for name, before_dir in comparisons:
        if not os.path.isfile(os.path.join(before_dir, "index.tsv")):
            report.append(f"\n(c) {name}: no earlier dump in {before_dir}")
            continue
        before = read_index(before_dir)
        rows = differences(before_dir, os.path.join(args.out, name), before, read_index(os.path.join(args.out, name)))
        missing = sorted(p for p in before if p not in facts)
        report.append(f"\n(c) {name} sections that differ from {before_dir} (files it accepted): {len(rows)}"
                      f"; files it has that this list lacks: {len(missing)}")
        for path, number, old, new in rows:
            report.append(f"  {path} line {number + 1}:\n    before: {old}\n    after:  {new}")

    report.append("\n(d) speed, same run")
    report.extend("  " + line for line in speed_figures(bench_output, oracle_output))
    text = "\n".join(report) + "\n"
    with open(os.path.join(args.out, "report.txt"), "w") as f:
        f.write(text)
    sys.stdout.write(text)
    return 1 if any(rejection_kind(p, rejections[p]) == "syntax" for p in wrongly_rejected) else 0


if __name__ == "__main__":
    sys.exit(main())
