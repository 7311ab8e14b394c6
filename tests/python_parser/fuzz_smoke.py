"""Mutates standard-library sources and compares our parser with CPython's.

fuzz_smoke.py --tool PATH [--version 3.12] [--seed N] [--mutations N]
Every mutation must be accepted or rejected by both parsers alike, and
give equal trees when accepted (within INTENDED_DIFFERENCES.md). A crash of
our parser fails the run. Exit 0 on agreement, 1 on a difference or a crash,
77 when the CPython installation is absent. The seed is fixed, so a failure
reproduces; the mutated file that differs is printed.
"""
import argparse
import glob
import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from compare import RELEASES, dump_difference, installed_cpython, parse_both  # noqa: E402

# Small files keep the run short; a few thousand of them still reach every
# statement and expression form of the standard library.
MAX_SOURCE_BYTES = 6000
FILES = 150

# Fragments that move a source into the parser's error paths and corner
# cases: brackets, operators, keywords, string starts, indentation.
FRAGMENTS = [
    "(", ")", "[", "]", "{", "}", ":", ",", ";", ".", "=", ":=", "*", "**", "->", "@", "...", "\\\n",
    "\n", "    ", "\t", "lambda", "lambda x:", "yield", "await", "async ", "def ", "class ", "return",
    "if ", "else:", "elif ", "for ", " in ", "while ", "with ", "try:", "except", "finally:", "match ",
    "case ", "type ", "global x", "nonlocal x", "del ", "pass", "not ", " is ", "and", "or", "import ",
    "from ", " as ", "'", '"', '"""', "f'", 'f"{', "}", "rb'", "0x", "1_000", "1e", "1j", "#", "_",
    "é", "x", "print(", "*args", "**kw", "/", "=", "!=", "<<", ">>=", "~", "-", "+",
]


def mutate(source, rng):
    """One random edit of the text: delete, insert, duplicate, swap or cut."""
    if not source:
        return rng.choice(FRAGMENTS)
    kind = rng.randrange(7)
    at = rng.randrange(len(source) + 1)
    if kind == 0:  # delete a short run
        return source[:at] + source[at + rng.randint(1, 12):]
    if kind == 1:  # insert a fragment
        return source[:at] + rng.choice(FRAGMENTS) + source[at:]
    if kind == 2:  # replace one character by a fragment
        return source[:at] + rng.choice(FRAGMENTS) + source[at + 1:]
    lines = source.split("\n")
    i = rng.randrange(len(lines))
    j = rng.randrange(len(lines))
    if kind == 3:  # duplicate a line elsewhere
        lines.insert(j, lines[i])
    elif kind == 4:  # swap two lines
        lines[i], lines[j] = lines[j], lines[i]
    elif kind == 5:  # shift a line's indentation
        lines[i] = (" " * rng.choice([1, 2, 4, 8])) + lines[i] if rng.random() < 0.5 else lines[i].lstrip()
    else:  # cut the source short
        return source[:at]
    return "\n".join(lines)


def base_sources(lib, rng):
    paths = sorted(glob.glob(os.path.join(lib, "**", "*.py"), recursive=True))
    small = []
    for path in paths:
        try:
            if os.path.getsize(path) > MAX_SOURCE_BYTES:
                continue
            with open(path, "rb") as f:
                data = f.read()
            text = data.decode("utf-8")
        except (OSError, UnicodeDecodeError):
            continue
        # Decoding is not the parser's (see INTENDED_DIFFERENCES.md).
        if "\r" in text or "coding" in "\n".join(text.split("\n", 2)[:2]):
            continue
        small.append((path, text))
    rng.shuffle(small)
    return small[:FILES]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--version", default="3.12")
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--mutations", type=int, default=3000)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    parser.add_argument("--show", type=int, default=10)
    args = parser.parse_args()

    release = RELEASES[args.version]
    installed = installed_cpython(args.version)
    if installed is None:
        return 77
    python, lib = installed

    rng = random.Random(args.seed)
    sources = base_sources(lib, rng)
    if not sources:
        print("no standard-library sources found under %s" % lib)
        return 1
    with tempfile.TemporaryDirectory(prefix="quorv-fuzz-") as work:
        paths = []
        origins = {}
        for n in range(args.mutations):
            origin, text = sources[n % len(sources)]
            for _ in range(rng.randint(1, 3)):
                text = mutate(text, rng)
            path = os.path.join(work, "m%05d.py" % n)
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)
            paths.append(path)
            origins[path] = origin

        list_file = os.path.join(work, "list.txt")
        with open(list_file, "w", encoding="utf-8") as f:
            f.write("\n".join(paths) + "\n")
        theirs, ours = parse_both(args.tool, args.version, python, paths, list_file, args.jobs, args.jobs)
        if ours is None:
            print("on the mutations of seed %d" % args.seed)
            return 1

        compared = skipped = rejected = 0
        reports = []
        for path in paths:
            a = theirs.get(path, "MISSING")
            b = ours.get(path, "MISSING")
            if a.startswith("SKIP"):
                skipped += 1
                continue
            compared += 1
            detail = dump_difference(a, b)
            if detail is None:
                rejected += a.split(" ", 1)[0] != "OK"
                continue
            with open(path, encoding="utf-8") as f:
                text = f.read()
            reports.append("%s (a mutation of %s): %s\n--- source:\n%s\n---" % (
                os.path.basename(path), origins[path], detail, text))
        for r in reports[:args.show]:
            print(r)
        print("Python %s, seed %d: %d mutations compared (%d rejected by both), %d skipped, %d differ"
              % (release, args.seed, compared, rejected, skipped, len(reports)))
        return 1 if reports else 0


if __name__ == "__main__":
    sys.exit(main())
