"""The custom-rule settings of one target, read from the project's
`quorv.toml` or the `[tool.quorv]` table of `pyproject.toml` as quorv
itself reads them (quorv has validated the file before it starts a host)."""

from __future__ import annotations

import os

from quorv._hosting.errors import HostError

TYPE_CHECKING = False
if TYPE_CHECKING:
    from pathlib import Path
    from typing import Any

_DEFAULT_SELECT = {"python": ["QF"]}


class TargetRules:
    __slots__ = ("name", "analyzer", "root", "rule_paths", "rule_modules", "select", "warn", "ignore",
                 "rule_options", "repository")

    def __init__(self, name: str | None, analyzer: str, root: str | Path, rule_paths: list[str] | None = None,
                 rule_modules: list[str] | None = None, select: list[str] | None = None,
                 warn: list[str] | None = None, ignore: list[str] | None = None,
                 rule_options: dict[str, Any] | None = None, repository: bool = False) -> None:
        # The configured name; None for the legacy target and the repository rules.
        self.name = name
        self.analyzer = analyzer
        # The target root directory, against which rule paths are resolved.
        self.root = root
        self.rule_paths = rule_paths or []
        self.rule_modules = rule_modules or []
        self.select = select or []
        self.warn = warn or []
        self.ignore = ignore or []
        self.rule_options = rule_options or {}
        # The `repository_rules` table rather than one target.
        self.repository = repository


def find_configuration(start: str) -> tuple[str, dict[str, Any]]:
    """The configuration file found from the directory `start` upward and
    its quorv table."""
    origin = directory = normal_path(os.fspath(start))
    while True:
        candidate = os.path.join(directory, "quorv.toml")
        if os.path.isfile(candidate):
            return candidate, _read_toml(candidate)
        candidate = os.path.join(directory, "pyproject.toml")
        if os.path.isfile(candidate):
            tool = _read_toml(candidate).get("tool")
            if isinstance(tool, dict) and isinstance(tool.get("quorv"), dict):
                return candidate, tool["quorv"]
        parent = os.path.dirname(directory)
        if parent == directory:
            break
        directory = parent
    raise HostError(f"No quorv configuration was found from {origin}.")


def normal_path(path: str) -> str:
    """`path` as a path object spells it: no "." components, repeated or
    trailing separators."""
    parts = [part for part in path.split("/") if part and part != "."]
    prefix = "//" if path.startswith("//") and not path.startswith("///") else "/" if path.startswith("/") else ""
    return prefix + "/".join(parts) if parts or prefix else "."


def joined_path(directory: str, path: str) -> str:
    return normal_path(os.path.join(directory, path))


def target_rules(configuration_path: str, table: dict[str, Any], name: str | None) -> TargetRules:
    """The rules of the named target; without a name, the `repository_rules`
    table when there is one, else the legacy top-level target."""
    directory = os.path.dirname(configuration_path)
    targets = table.get("targets")
    if name is not None:
        if not isinstance(targets, dict) or not isinstance(targets.get(name), dict):
            raise HostError(f"Unknown target name: {name}.")
        target = targets[name]
        analyzer = _text(target.get("analyzer"), "python")
        root = joined_path(directory, _text(target.get("root"), "."))
        return _rules_of(target, name, analyzer, root, default_select=True)
    repository = table.get("repository_rules")
    if isinstance(repository, dict):
        return _rules_of(repository, None, "python", directory, default_select=False, repository=True)
    if isinstance(targets, dict):
        if len(targets) == 1:
            only, target = next(iter(targets.items()))
            return target_rules(configuration_path, table, only)
        raise HostError("Multiple targets are configured; select one with --target TARGET.")
    return _rules_of(table, None, "python", directory, default_select=True)


def announced_rules(arguments: list[str]) -> TargetRules | None:
    """The rules of the target that quorv announced as the host's argument
    (taken out of `arguments`, so that the project's rules see the command
    line they always saw), or None when quorv left them to the file: it
    does for the options of custom rules and for the legacy target."""
    if len(arguments) < 2:
        return None
    return _announced(_decoded(arguments.pop(1)))


def announced_check_rules(text: str | None) -> dict[str, TargetRules]:
    """The rules quorv announced to the custom-check host, by target name
    (QUORV_INTERNAL_CUSTOM_CHECK_RULES); the targets left out are the
    file's."""
    if text is None:
        return {}
    announced = _decoded(text)
    if not isinstance(announced, dict):
        raise HostError("The host's rule settings are not valid.")
    return {name: _announced(settings) for name, settings in announced.items()}


def _decoded(text: str) -> Any:
    from quorv._hosting.json_codec import loads

    try:
        return loads(text)
    except ValueError:
        return None


def _announced(settings: Any) -> TargetRules:
    if not isinstance(settings, dict) or not all(isinstance(settings.get(key), str)
                                                 for key in ("name", "analyzer", "directory", "root")):
        raise HostError("The host's rule settings are not valid.")
    return TargetRules(
        name=settings["name"],
        analyzer=settings["analyzer"],
        root=joined_path(settings["directory"], settings["root"]),
        rule_paths=_texts(settings.get("rule_paths"), []),
        rule_modules=_texts(settings.get("rule_modules"), []),
        select=_texts(settings.get("select"), []),
        warn=_texts(settings.get("warn"), []),
        ignore=_texts(settings.get("ignore"), []),
    )


def repository_rules(configuration_path: str, table: dict[str, Any]) -> TargetRules | None:
    repository = table.get("repository_rules")
    if not isinstance(repository, dict):
        return None
    return _rules_of(repository, None, "python", os.path.dirname(configuration_path), default_select=False,
                     repository=True)


def _rules_of(table: dict[str, Any], name: str | None, analyzer: str, root: str, *, default_select: bool,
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


def _read_toml(path: str) -> dict[str, Any]:
    import tomllib

    try:
        with open(path, "rb") as stream:
            return tomllib.load(stream)
    except (OSError, tomllib.TOMLDecodeError) as error:
        raise HostError(f"Could not read {path}: {error}") from None


def _text(value: Any, default: str) -> str:
    return value if isinstance(value, str) else default


def _texts(value: Any, default: list[str]) -> list[str]:
    if not isinstance(value, list):
        return list(default)
    return [item for item in value if isinstance(item, str)]
