"""The custom-rule settings of one target, read from the project's
`quorv.toml` or the `[tool.quorv]` table of `pyproject.toml` as quorv
itself reads them (quorv has validated the file before it starts a host)."""

from __future__ import annotations

import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

from quorv._hosting.errors import HostError

_DEFAULT_SELECT = {"python": ["QF"]}


@dataclass(frozen=True)
class TargetRules:
    # The configured name; None for the legacy target and the repository rules.
    name: str | None
    analyzer: str
    # The target root directory, against which rule paths are resolved.
    root: Path
    rule_paths: list[str] = field(default_factory=list)
    rule_modules: list[str] = field(default_factory=list)
    select: list[str] = field(default_factory=list)
    warn: list[str] = field(default_factory=list)
    ignore: list[str] = field(default_factory=list)
    rule_options: dict[str, Any] = field(default_factory=dict)
    # The `repository_rules` table rather than one target.
    repository: bool = False


def find_configuration(start: Path) -> tuple[Path, dict[str, Any]]:
    """The configuration file found from `start` upward and its quorv table."""
    for directory in (start, *start.parents):
        candidate = directory / "quorv.toml"
        if candidate.is_file():
            return candidate, _read_toml(candidate)
        candidate = directory / "pyproject.toml"
        if candidate.is_file():
            tool = _read_toml(candidate).get("tool")
            if isinstance(tool, dict) and isinstance(tool.get("quorv"), dict):
                return candidate, tool["quorv"]
    raise HostError(f"No quorv configuration was found from {start}.")


def target_rules(configuration_path: Path, table: dict[str, Any], name: str | None) -> TargetRules:
    """The rules of the named target; without a name, the `repository_rules`
    table when there is one, else the legacy top-level target."""
    directory = configuration_path.parent
    targets = table.get("targets")
    if name is not None:
        if not isinstance(targets, dict) or not isinstance(targets.get(name), dict):
            raise HostError(f"Unknown target name: {name}.")
        target = targets[name]
        analyzer = _text(target.get("analyzer"), "python")
        return _rules_of(target, name, analyzer, directory / _text(target.get("root"), "."), default_select=True)
    repository = table.get("repository_rules")
    if isinstance(repository, dict):
        return _rules_of(repository, None, "python", directory, default_select=False, repository=True)
    if isinstance(targets, dict):
        if len(targets) == 1:
            only, target = next(iter(targets.items()))
            return target_rules(configuration_path, table, only)
        raise HostError("Multiple targets are configured; select one with --target TARGET.")
    return _rules_of(table, None, "python", directory, default_select=True)


def repository_rules(configuration_path: Path, table: dict[str, Any]) -> TargetRules | None:
    repository = table.get("repository_rules")
    if not isinstance(repository, dict):
        return None
    return _rules_of(repository, None, "python", configuration_path.parent, default_select=False, repository=True)


def _rules_of(table: dict[str, Any], name: str | None, analyzer: str, root: Path, *, default_select: bool,
              repository: bool = False) -> TargetRules:
    default = (_DEFAULT_SELECT.get(analyzer, ["QP"]) if default_select else [])
    options = table.get("rule_options")
    return TargetRules(
        name=name,
        analyzer=analyzer,
        root=root,
        rule_paths=_texts(table.get("rule_paths"), []),
        rule_modules=_texts(table.get("rule_modules"), []),
        select=_texts(table.get("select"), default),
        warn=_texts(table.get("warn"), []),
        ignore=_texts(table.get("ignore"), []),
        rule_options=dict(options) if isinstance(options, dict) else {},
        repository=repository,
    )


def _read_toml(path: Path) -> dict[str, Any]:
    try:
        with path.open("rb") as stream:
            return tomllib.load(stream)
    except (OSError, tomllib.TOMLDecodeError) as error:
        raise HostError(f"Could not read {path}: {error}") from None


def _text(value: Any, default: str) -> str:
    return value if isinstance(value, str) else default


def _texts(value: Any, default: list[str]) -> list[str]:
    if not isinstance(value, list):
        return list(default)
    return [item for item in value if isinstance(item, str)]
