#!/usr/bin/env python3
"""Lists the Rust sources of the parser sweep's corpus.

make_lists.py REGISTRY_DIR REPO_DIR OUT_DIR

REGISTRY_DIR holds one folder per crate source, `<crate>-<version>`, as
Debian's librust-*-dev packages lay them out (/usr/share/cargo/registry).
Writes, in OUT_DIR:
  files.txt       `path<TAB>edition`, every .rs file of the registry, sorted;
                  the edition is that of the nearest Cargo.toml above the
                  file (2015 where [package] names none);
  dump.tsv        `group<TAB>path` for everything the dumps cover: the
                  registry (group = crate folder) and a copy of every .rs
                  fixture of the repository's tests/ (group quorv-tests),
                  grouped, each group sorted;
  quorv-tests/    that copy, so that the fixture paths stay the same when
                  the repository's tests change;
  CORPUS.md       the crates with version, edition, Debian package, file
                  count and bytes.
Symbolic links are passed over.
"""

import glob
import os
import shutil
import sys
import tomllib


def rust_sources(root):
    found = []
    for directory, folders, files in os.walk(root):
        folders[:] = [f for f in folders if not os.path.islink(os.path.join(directory, f))]
        for name in files:
            path = os.path.join(directory, name)
            if name.endswith(".rs") and os.path.isfile(path) and not os.path.islink(path):
                found.append(os.path.abspath(path))
    return sorted(found)


def manifest_edition(manifest, fallback):
    """The [package] edition of a manifest; `fallback` when it inherits one."""
    try:
        with open(manifest, "rb") as f:
            package = tomllib.load(f).get("package", {})
    except (OSError, tomllib.TOMLDecodeError):
        return fallback
    edition = package.get("edition", "2015")
    return edition if isinstance(edition, str) else fallback


class Editions:
    """The edition of the nearest manifest above a file, below the crate folder."""

    def __init__(self):
        self.known = {}

    def of_directory(self, directory, crate_dir):
        if directory in self.known:
            return self.known[directory]
        if directory == crate_dir:
            edition = manifest_edition(os.path.join(directory, "Cargo.toml"), "2015")
        else:
            outer = self.of_directory(os.path.dirname(directory), crate_dir)
            manifest = os.path.join(directory, "Cargo.toml")
            edition = manifest_edition(manifest, outer) if os.path.isfile(manifest) else outer
        self.known[directory] = edition
        return edition


def debian_packages(registry):
    """Crate folder to the Debian package that installed it."""
    owners = {}
    prefix = registry.rstrip("/") + "/"
    for listing in glob.glob("/var/lib/dpkg/info/librust-*.list"):
        package = os.path.basename(listing)[: -len(".list")].split(":")[0]
        with open(listing, encoding="utf-8", errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if line.startswith(prefix) and "/" not in line[len(prefix) :]:
                    owners[line[len(prefix) :]] = package
    return owners


def crate_name_version(folder, registry):
    try:
        with open(os.path.join(registry, folder, "Cargo.toml"), "rb") as f:
            package = tomllib.load(f).get("package", {})
        return package.get("name", folder), str(package.get("version", "?"))
    except (OSError, tomllib.TOMLDecodeError):
        return folder, "?"


def copy_fixtures(repo, out):
    """Copies tests/**/*.rs to OUT/quorv-tests/, returning the copies."""
    target = os.path.join(out, "quorv-tests")
    if os.path.isdir(target):
        shutil.rmtree(target)
    copies = []
    for path in rust_sources(os.path.join(repo, "tests")):
        copy = os.path.join(target, os.path.relpath(path, repo))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(path, copy)
        copies.append(copy)
    return sorted(copies)


def write_corpus(out, registry, rows, owners):
    total_files = sum(r["files"] for r in rows)
    total_bytes = sum(r["bytes"] for r in rows)
    editions = {}
    for r in rows:
        editions[r["edition"]] = editions.get(r["edition"], 0) + 1
    with open(os.path.join(out, "CORPUS.md"), "w", encoding="utf-8") as f:
        f.write("# Rust corpus\n\n")
        f.write(f"Crate sources of Debian's librust-*-dev packages under {registry}.\n")
        f.write(f"{len(rows)} crates, {total_files} .rs files, {total_bytes / 1e6:.1f} MB; crates per edition: ")
        f.write(", ".join(f"{e}: {n}" for e, n in sorted(editions.items())) + ".\n")
        f.write("The edition is the crate manifest's; files.txt gives each file's own.\n\n")
        f.write("| crate | version | edition | Debian package | .rs files | bytes |\n|---|---|---|---|---|---|\n")
        for r in rows:
            f.write(f"| {r['name']} | {r['version']} | {r['edition']} | {owners.get(r['folder'], '?')} "
                    f"| {r['files']} | {r['bytes']} |\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    registry, repo, out = (os.path.abspath(a) for a in sys.argv[1:4])
    os.makedirs(out, exist_ok=True)
    editions = Editions()
    rows = []
    listed = []
    dump = []
    for folder in sorted(os.listdir(registry)):
        crate_dir = os.path.join(registry, folder)
        if not os.path.isdir(crate_dir) or os.path.islink(crate_dir):
            continue
        sources = rust_sources(crate_dir)
        name, version = crate_name_version(folder, registry)
        rows.append({"folder": folder, "name": name, "version": version,
                     "edition": editions.of_directory(crate_dir, crate_dir), "files": len(sources),
                     "bytes": sum(os.path.getsize(p) for p in sources)})
        for path in sources:
            listed.append((path, editions.of_directory(os.path.dirname(path), crate_dir)))
            dump.append((folder, path))
    listed.sort()
    with open(os.path.join(out, "files.txt"), "w", encoding="utf-8") as f:
        f.writelines(f"{path}\t{edition}\n" for path, edition in listed)
    dump.extend(("quorv-tests", path) for path in copy_fixtures(repo, out))
    with open(os.path.join(out, "dump.tsv"), "w", encoding="utf-8") as f:
        f.writelines(f"{group}\t{path}\n" for group, path in dump)
    write_corpus(out, registry, rows, debian_packages(registry))
    print(f"{len(rows)} crates, {len(listed)} files, {len(dump) - len(listed)} fixtures -> {out}")


if __name__ == "__main__":
    main()
