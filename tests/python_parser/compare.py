"""Compares our parser's trees with CPython's on a standard library.

compare.py --version 3.11 --tool PATH [--jobs N] [--limit N]
Exit 0 when every file agrees, 1 on differences, 77 when the CPython
installation for the version is absent.
"""
import argparse
import concurrent.futures
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# Interpreter patch releases whose standard library is the reference.
RELEASES = {"3.11": "3.11.7", "3.12": "3.12.1", "3.13": "3.13.0"}


def pyenv_root():
    try:
        out = subprocess.run(["pyenv", "root"], capture_output=True, text=True, timeout=30)
        if out.returncode == 0 and out.stdout.strip():
            return out.stdout.strip()
    except (OSError, subprocess.SubprocessError):
        pass
    return os.path.expanduser("~/.pyenv")


def read_dump(text):
    result = {}
    path = None
    for line in text.split("\n"):
        if line.startswith("### "):
            path = line[4:]
        elif path is not None:
            result[path] = line
            path = None
    return result


def run_python(python, paths):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
        f.write("\n".join(paths) + "\n")
        name = f.name
    try:
        out = subprocess.run([python, os.path.join(HERE, "dump_ast.py"), name], capture_output=True,
                             timeout=1800)
        if out.returncode != 0:
            raise RuntimeError(out.stderr.decode("utf-8", "replace"))
        return read_dump(out.stdout.decode("utf-8", "surrogateescape"))
    finally:
        os.unlink(name)


def first_difference(a, b):
    i = 0
    while i < min(len(a), len(b)) and a[i] == b[i]:
        i += 1
    start = max(0, i - 150)
    return "  cpython: ...%s\n  ours:    ...%s" % (a[start:i + 150], b[start:i + 150])


def dump_difference(a, b):
    """None when CPython's dump and ours agree, else what differs."""
    a_status, b_status = a.split(" ", 1)[0], b.split(" ", 1)[0]
    if a_status != b_status:
        return "cpython %s, ours %s" % (a[:200], b[:200])
    if a_status == "OK" and a != b:
        return "trees differ\n" + first_difference(a, b)
    return None


def installed_cpython(version):
    """The interpreter and standard library of an installed CPython, or None."""
    release = RELEASES[version]
    prefix = os.path.join(pyenv_root(), "versions", release)
    python = os.path.join(prefix, "bin", "python" + version)
    lib = os.path.join(prefix, "lib", "python" + version)
    if not os.path.exists(python) or not os.path.isdir(lib):
        print("SKIP: CPython %s is not installed at %s" % (release, prefix))
        return None
    return python, lib


def parse_both(tool, version, python, paths, list_file, batch_count, jobs):
    """CPython's and our dumps of every listed path; ours is None when our tool fails."""
    ours_proc = subprocess.Popen([tool, "--target", version, list_file], stdout=subprocess.PIPE)
    batches = [paths[i::batch_count] for i in range(batch_count)]
    theirs = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for part in pool.map(lambda batch: run_python(python, batch), [b for b in batches if b]):
            theirs.update(part)
    ours_out, _ = ours_proc.communicate()
    if ours_proc.returncode != 0:
        print("python_ast_dump failed with %d" % ours_proc.returncode)
        return theirs, None
    return theirs, read_dump(ours_out.decode("utf-8", "surrogateescape"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--limit", type=int, default=0)
    parser.add_argument("--show", type=int, default=20)
    args = parser.parse_args()

    release = RELEASES[args.version]
    installed = installed_cpython(args.version)
    if installed is None:
        return 77
    python, lib = installed
    paths = sorted(glob.glob(os.path.join(lib, "**", "*.py"), recursive=True))
    if args.limit:
        paths = paths[:args.limit]

    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
        f.write("\n".join(paths) + "\n")
        list_file = f.name
    try:
        theirs, ours = parse_both(args.tool, args.version, python, paths, list_file, args.jobs * 4, args.jobs)
        if ours is None:
            return 1
    finally:
        os.unlink(list_file)

    compared = skipped = failures = 0
    reports = []
    for path in paths:
        a = theirs.get(path, "MISSING")
        b = ours.get(path, "MISSING")
        if a.startswith("SKIP"):
            skipped += 1
            continue
        compared += 1
        detail = dump_difference(a, b)
        if detail is not None:
            failures += 1
            reports.append("%s: %s" % (path, detail))
    for r in reports[:args.show]:
        print(r)
    print("Python %s: %d files compared, %d skipped (not UTF-8 or with carriage returns), %d differ"
          % (release, compared, skipped, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
