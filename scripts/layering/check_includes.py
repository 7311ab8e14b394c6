#!/usr/bin/env python3
"""Every #include of a component's sources names its own component or one it
depends on, directly or through others, as declared by the
quorv_component(...) lines of CMakeLists.txt.

    scripts/layering/check_includes.py [repository root]
"""
import pathlib
import re
import sys

COMPONENT_LINE = re.compile(r"^quorv_component\((\w+)\s+DEPS\s+([^)]*)\)", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def declared_dependencies(cmake_text):
    direct = {}
    for name, deps in COMPONENT_LINE.findall(cmake_text):
        direct[name] = [dep[len("quorv_"):] for dep in deps.split() if dep.startswith("quorv_")]
    return direct


def reachable(direct):
    closure = {}

    def visit(name, trail):
        if name in closure:
            return closure[name]
        if name in trail:
            raise SystemExit(f"dependency cycle: {' -> '.join(trail + [name])}")
        found = {name}
        for dep in direct.get(name, []):
            found |= visit(dep, trail + [name])
        closure[name] = found
        return found

    for name in direct:
        visit(name, [])
    return closure


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    direct = declared_dependencies((root / "CMakeLists.txt").read_text())
    allowed = reachable(direct)
    problems = []
    for source in sorted((root / "src").rglob("*")):
        if source.suffix not in (".cpp", ".hpp") or len(source.relative_to(root / "src").parts) < 2:
            continue
        component = source.relative_to(root / "src").parts[0]
        if component not in allowed:
            problems.append(f"{source.relative_to(root)}: component {component} has no quorv_component line")
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            target = included.split("/", 1)[0]
            if "/" not in included or target not in direct:
                continue
            if target not in allowed[component]:
                problems.append(f"{source.relative_to(root)}: includes {included}, but {component} does not "
                                f"depend on {target}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
