#!/usr/bin/env python3
"""Builds a Cargo workspace of real crates for the Rust check benchmarks.

rust_debian_workspace.py [OUT_DIR] [REGISTRY_DIR]

Copies the newest version of each crate named below from REGISTRY_DIR
(default /usr/share/cargo/registry, where Debian's librust-*-dev packages
put their sources) to OUT_DIR/crates/<name>/ (default
/work/corpora/rust-bench), one workspace member each, and writes the
workspace manifest, a quorv.toml with one Rust target over the members, and
a git repository around it all. Each member keeps its [package] identity and
edition and its targets; of its dependencies only those on other members
stay, as path dependencies, so that `cargo metadata --no-deps --offline`
needs no registry. Features, dev- and build-dependencies go, and with them
the targets' required-features. An existing OUT_DIR is replaced.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tomllib

CRATES = """
aho-corasick anyhow bstr bytes cargo chrono clap crossbeam-channel crossbeam-deque crossbeam-epoch
crossbeam-utils futures futures-channel futures-core futures-executor futures-io futures-macro
futures-sink futures-task futures-util h2 hashbrown http hyper idna indexmap itertools libc lock_api
log memchr mio nix nom parking_lot parking_lot_core proc-macro2 quote rand rand_chacha rand_core
rayon rayon-core regex regex-syntax rustix serde serde_derive serde_json smallvec syn thiserror
thiserror-impl tokio tokio-macros tokio-util toml toml_edit tracing tracing-attributes tracing-core
url
""".split()

PACKAGE_KEYS = ("name", "version", "edition", "build", "autobins", "autoexamples", "autotests", "autobenches")
TARGET_KEYS = ("name", "path", "test", "doctest", "bench", "doc", "harness", "proc-macro", "crate-type",
               "edition", "plugin")
TARGET_TABLES = ("bin", "example", "test", "bench")


def version_key(text):
    return [int(part) if part.isdigit() else -1 for part in re.split(r"[.+-]", text)]


def newest_folders(registry):
    """Package name to the folder of its newest version."""
    found = {}
    for folder in os.listdir(registry):
        manifest = os.path.join(registry, folder, "Cargo.toml")
        if not os.path.isfile(manifest):
            continue
        with open(manifest, "rb") as f:
            package = tomllib.load(f).get("package", {})
        name, version = package.get("name"), str(package.get("version", "0"))
        if name in CRATES and (name not in found or version_key(version) > version_key(found[name][0])):
            found[name] = (version, folder)
    missing = sorted(set(CRATES) - set(found))
    if missing:
        sys.exit(f"rust_debian_workspace: not in {registry}: {' '.join(missing)}")
    return {name: folder for name, (version, folder) in found.items()}


def toml_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, list):
        return "[" + ", ".join(toml_value(v) for v in value) + "]"
    raise ValueError(f"no TOML form for {value!r}")


def table_lines(header, table, keys):
    lines = [f"[{header}]"]
    lines += [f"{key} = {toml_value(table[key])}" for key in keys if key in table]
    return lines


def member_dependencies(manifest, members):
    """The dependencies on other members, from [dependencies] and every [target.*.dependencies]."""
    tables = [manifest.get("dependencies", {})]
    tables += [t.get("dependencies", {}) for t in manifest.get("target", {}).values()]
    kept = {}
    for table in tables:
        for key, spec in table.items():
            package = spec.get("package", key) if isinstance(spec, dict) else key
            if package in members and key not in kept:
                kept[key] = package
    return kept


def member_manifest(manifest, name, members):
    lines = table_lines("package", manifest["package"], PACKAGE_KEYS)
    if "lib" in manifest:
        lines += [""] + table_lines("lib", manifest["lib"], TARGET_KEYS)
    for kind in TARGET_TABLES:
        for target in manifest.get(kind, []):
            lines += [""] + table_lines(f"[{kind}]", target, TARGET_KEYS)
    dependencies = member_dependencies(manifest, members)
    if dependencies:
        lines += ["", "[dependencies]"]
        for key, package in sorted(dependencies.items()):
            renamed = f", package = {json.dumps(package)}" if package != key else ""
            lines.append(f"{key} = {{ path = {json.dumps('../' + package)}{renamed} }}")
    return "\n".join(lines) + "\n"


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/work/corpora/rust-bench")
    registry = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/cargo/registry"
    folders = newest_folders(registry)
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(os.path.join(out, "crates"))
    for name, folder in sorted(folders.items()):
        target = os.path.join(out, "crates", name)
        shutil.copytree(os.path.join(registry, folder), target, symlinks=True,
                        ignore=shutil.ignore_patterns("debian", ".cargo-checksum.json", "Cargo.toml.orig"))
        with open(os.path.join(target, "Cargo.toml"), "rb") as f:
            manifest = tomllib.load(f)
        with open(os.path.join(target, "Cargo.toml"), "w", encoding="utf-8") as f:
            f.write(member_manifest(manifest, name, folders))
    members = ", ".join(json.dumps(f"crates/{name}") for name in sorted(folders))
    with open(os.path.join(out, "Cargo.toml"), "w", encoding="utf-8") as f:
        f.write(f'[workspace]\nmembers = [{members}]\nresolver = "2"\n')
    with open(os.path.join(out, "quorv.toml"), "w", encoding="utf-8") as f:
        f.write('[targets.workspace]\nanalyzer = "rust"\nroot = "."\nroots = ["crates"]\n')
    subprocess.run(["git", "init", "-q", out], check=True)
    subprocess.run(["cargo", "metadata", "--format-version", "1", "--no-deps", "--offline", "--manifest-path",
                    os.path.join(out, "Cargo.toml")], check=True, stdout=subprocess.DEVNULL)
    sources = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(out, "crates")) for f in fs if f.endswith(".rs")]
    size = sum(os.path.getsize(p) for p in sources)
    print(f"{len(folders)} crates, {len(sources)} .rs files, {size / 1e6:.1f} MB -> {out}")


if __name__ == "__main__":
    main()
