#!/usr/bin/env python3
"""Lists the web sources of the parser sweep's corpus.

make_lists.py CORPUS_DIR REPO_DIR OUT_DIR

Writes, in OUT_DIR:
  files.txt  the npm corpus (CORPUS_DIR/node_modules): one absolute path a
             line, sorted, one path per distinct file content (the first in
             sorted order), since many packages vendor the same files;
  dump.tsv   `group<TAB>path` for everything the dumps cover: the npm corpus
             (group npm/<package>), the repository's node_modules (group
             main/<package>, contents already in the npm corpus left out) and
             every web fixture under the repository's tests/ (group
             tests/<component>), grouped, each group sorted;
  CORPUS.md  the packages of the npm corpus with version, distinct files and
             bytes.
A web source is a file whose name ends in a TypeScript, JavaScript or Svelte
extension; symbolic links and the packages' own .bin folders are passed over.
"""

import collections
import hashlib
import json
import os
import sys

EXTENSIONS = (".ts", ".tsx", ".mts", ".cts", ".js", ".jsx", ".mjs", ".cjs", ".svelte")


def web_sources(root):
    found = []
    for directory, folders, files in os.walk(root):
        folders[:] = [f for f in folders if f != ".bin" and not os.path.islink(os.path.join(directory, f))]
        for name in files:
            path = os.path.join(directory, name)
            if name.endswith(EXTENSIONS) and os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.abspath(path))
    return sorted(found)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def distinct(paths, seen):
    """The paths whose content is not in `seen`, adding theirs."""
    kept = []
    for path in paths:
        key = digest(path)
        if key not in seen:
            seen.add(key)
            kept.append(path)
    return kept


def package_of(path):
    """The package a node_modules path belongs to (the innermost one)."""
    rest = path.rsplit("/node_modules/", 1)[1].split("/")
    return "/".join(rest[:2]) if rest[0].startswith("@") else rest[0]


def package_version(corpus, package):
    try:
        with open(os.path.join(corpus, "node_modules", package, "package.json"), encoding="utf-8") as f:
            return str(json.load(f).get("version", "?"))
    except (OSError, ValueError):
        return "?"


def write_corpus(out, corpus, npm):
    """CORPUS.md: the top-level packages of the corpus and what each holds."""
    files = collections.Counter()
    sizes = collections.Counter()
    for path in npm:
        package = top_package_of(path)
        files[package] += 1
        sizes[package] += os.path.getsize(path)
    with open(os.path.join(out, "CORPUS.md"), "w", encoding="utf-8") as f:
        f.write("# npm corpus\n\n")
        f.write(f"Installed from scripts/web_parser_sweep/corpus_package.json into {corpus}.\n")
        f.write(f"{len(files)} installed packages, {len(npm)} distinct web sources, {sum(sizes.values()) / 1e6:.1f} MB; "
                "a nested package counts under the package folder it sits in.\n\n")
        f.write("| package | version | distinct files | bytes |\n|---|---|---|---|\n")
        for package in sorted(files):
            f.write(f"| {package} | {package_version(corpus, package)} | {files[package]} | {sizes[package]} |\n")


def top_package_of(path):
    """The package folder right below the corpus's node_modules."""
    rest = path.split("/node_modules/", 1)[1].split("/")
    return "/".join(rest[:2]) if rest[0].startswith("@") else rest[0]


def main():
    corpus, repo, out = (os.path.abspath(a) for a in sys.argv[1:4])
    seen = set()
    npm = distinct(web_sources(os.path.join(corpus, "node_modules")), seen)
    main_modules = distinct(web_sources(os.path.realpath(os.path.join(repo, "node_modules"))), seen)
    fixtures = web_sources(os.path.join(repo, "tests"))
    with open(os.path.join(out, "files.txt"), "w") as f:
        f.writelines(p + "\n" for p in npm)
    rows = [("npm/" + package_of(p), p) for p in npm]
    rows += [("main/" + package_of(p), p) for p in main_modules]
    rows += [("tests/" + os.path.relpath(p, os.path.join(repo, "tests")).split("/")[0], p) for p in fixtures]
    rows.sort()
    with open(os.path.join(out, "dump.tsv"), "w") as f:
        f.writelines(f"{g}\t{p}\n" for g, p in rows)
    write_corpus(out, corpus, npm)
    print(f"npm corpus: {len(npm)} distinct files; repository node_modules: {len(main_modules)} more; "
          f"fixtures: {len(fixtures)}")


if __name__ == "__main__":
    main()
