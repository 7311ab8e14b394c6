#!/usr/bin/env python3
"""Our Rust parser must accept every file that rustc parses, over a few crate
sources with hard forms that scripts/setup installs from Debian.

corpus_check.py --tool BENCH_RUST_FACTS_DUMP [--registry DIR]

Asks rustc for the verdict on every .rs file of the crates below (newest
version of each under REGISTRY, default /usr/share/cargo/registry), dumps
the same files with the tool, and fails on a file rustc accepts that the
tool rejects, unless known_rejections.txt beside this script names it; a
named file that is accepted now fails too, so that the list only shrinks.
Exits 77 (skipped) without rustc or without the crates.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "scripts", "rust_parser_sweep"))
from make_lists import Editions, rust_sources  # noqa: E402

CRATES = ("syn", "serde", "serde_derive", "proc-macro2", "quote", "pin-project-lite")
SKIP = 77


def version_key(folder, crate):
    return [int(part) if part.isdigit() else -1 for part in re.split(r"[.+-]", folder[len(crate) + 1 :])]


def crate_folders(registry):
    """Crate name to its newest folder; crates absent from the registry are left out."""
    folders = {}
    for crate in CRATES:
        pattern = re.compile(re.escape(crate) + r"-[0-9][^/]*$")
        found = [f for f in os.listdir(registry) if pattern.match(f)] if os.path.isdir(registry) else []
        if found:
            folders[crate] = max(found, key=lambda f: version_key(f, crate))
    return folders


def read_known():
    known = {}
    with open(os.path.join(HERE, "known_rejections.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                path, form = line.split("\t")
                known[path] = form
    return known


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--registry", default="/usr/share/cargo/registry")
    args = parser.parse_args()
    if subprocess.run(["sh", "-c", "command -v rustc"], capture_output=True).returncode != 0:
        print("skipped: rustc is not installed")
        return SKIP
    folders = crate_folders(args.registry)
    missing = [c for c in CRATES if c not in folders]
    if missing:
        print(f"skipped: crate sources missing under {args.registry}: {' '.join(missing)} (scripts/setup installs them)")
        return SKIP

    # A file is named `crate/relative/path`, the same for every version.
    names = {}
    with tempfile.TemporaryDirectory() as scratch:
        files = os.path.join(scratch, "files.txt")
        dump = os.path.join(scratch, "dump.tsv")
        with open(files, "w", encoding="utf-8") as listed, open(dump, "w", encoding="utf-8") as dumped:
            for crate, folder in sorted(folders.items()):
                crate_dir = os.path.join(args.registry, folder)
                editions = Editions()
                for path in rust_sources(crate_dir):
                    names[path] = f"{crate}/{os.path.relpath(path, crate_dir)}"
                    listed.write(f"{path}\t{editions.of_directory(os.path.dirname(path), crate_dir)}\n")
                    dumped.write(f"{crate}\t{path}\n")
        oracle = os.path.join(scratch, "oracle.tsv")
        subprocess.run([os.path.join(REPO, "scripts", "rust_parser_sweep", "rustc_oracle.sh"), files, oracle],
                       check=True)
        out = os.path.join(scratch, "out")
        subprocess.run([args.tool, "--out", out, dump], check=True)
        with open(oracle, encoding="utf-8") as f:
            rustc = {line.split("\t")[0]: line.split("\t")[2] for line in list(f)[1:]}
        with open(os.path.join(out, "index.tsv"), encoding="utf-8") as f:
            ours = {line.split("\t")[0]: line.split("\t")[2] for line in f}
        rejections = {}
        for path, verdict in ours.items():
            if verdict != "accept":
                with open(os.path.join(out, f"{names[path].split('/')[0]}.txt"), encoding="utf-8") as f:
                    section = f.read().split(f"@@ {path}\n", 1)[1]
                rejections[path] = section.split("\n", 1)[0]

    known = read_known()
    failures = []
    for path in sorted(names, key=names.get):
        name = names[path]
        if rustc.get(path) != "accept":
            continue
        if ours.get(path) != "accept" and name not in known:
            failures.append(f"rustc accepts, quorv rejects: {name}: {rejections.get(path, ours.get(path))}")
        elif ours.get(path) == "accept" and name in known:
            failures.append(f"accepted now, remove it from known_rejections.txt: {name} ({known[name]})")
    for failure in failures:
        print(failure)
    accepted = sum(1 for p in names if rustc.get(p) == "accept")
    print(f"{len(names)} files of {len(folders)} crates, {accepted} accepted by rustc, "
          f"{len(known)} known rejections, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
