#!/usr/bin/env python3
"""Our TypeScript/JavaScript parse beside the TypeScript compiler's own.

web_parser_vs_typescript.py [--list LIST] [--rounds N] [--build DIR]
                            [--typescript-from DIR]

Runs bench_web_facts (our checked parse and facts path, one thread) and
typescript_parse_speed.mjs (`createSourceFile`, one thread) over the same
list, alternated round by round in one run, prints each round's MB/s and
then the best round of each with the ratios to the compiler. On a busy
machine the wall-clock rates swing with the load; the MB per CPU second
printed beside them hold better. TypeScript is the package under
--typescript-from: by default the repository's own dev dependency (5.9),
the one the parser sweep's oracle judges with; the corpus's top-level
typescript is the native 7.x port, which has no createSourceFile.

Last run (4,856 files, 23.7 MB: every 20th file of the npm sweep corpus;
best of two rounds; shared 8-core machine at load average 20 to 27):
checked parse 62.9 MB/s (84.7 MB per CPU second), facts 25.1 MB/s (31.9),
createSourceFile 6.1 MB/s (6.5): 10.3x and 4.1x the compiler (13.0x and
4.9x per CPU second). bench_web_facts --threads 8 right after: 31.8 MB/s
checked, 38.5 MB/s facts (no free cores at that load).
"""

import argparse
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
CORPUS = "/work/corpora/npm"

RATE = re.compile(r"^(.*?):\s+([0-9.]+) MB/s \(([0-9.]+) s; ([0-9.]+) MB per CPU second")


def rates(output):
    """{label: (MB/s, MB per CPU second)} of the one-thread lines."""
    found = {}
    for line in output.splitlines():
        m = RATE.match(line.strip())
        if m and "1 thread" in m.group(1):
            found[m.group(1).strip()] = (float(m.group(2)), float(m.group(4)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", default=os.path.join(CORPUS, "files.txt"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--typescript-from", default=REPO)
    args = parser.parse_args()
    ours = [os.path.join(args.build, "bench", "bench_web_facts"), "--list", args.list, "--threads", "1"]
    theirs = ["node", "--max-old-space-size=8000", os.path.join(HERE, "typescript_parse_speed.mjs"), args.list]
    best = {}
    for round_number in range(1, args.rounds + 1):
        for command, cwd in ((ours, None), (theirs, args.typescript_from)):
            result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, text=True)
            if result.returncode != 0:
                sys.exit(f"{' '.join(command)} failed with exit code {result.returncode}")
            for label, (wall, cpu) in rates(result.stdout).items():
                print(f"round {round_number}: {label}: {wall:.1f} MB/s, {cpu:.1f} MB per CPU second", flush=True)
                kept = best.get(label, (0.0, 0.0))
                best[label] = (max(kept[0], wall), max(kept[1], cpu))
    compiler = next((v for k, v in best.items() if "createSourceFile" in k), None)
    print("best of each:")
    for label, (wall, cpu) in best.items():
        ratio = ""
        if compiler and "createSourceFile" not in label:
            ratio = f"  ({wall / compiler[0]:.1f}x the compiler; {cpu / compiler[1]:.1f}x per CPU second)"
        print(f"  {label}: {wall:.1f} MB/s, {cpu:.1f} MB per CPU second{ratio}")


if __name__ == "__main__":
    main()
