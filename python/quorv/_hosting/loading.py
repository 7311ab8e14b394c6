"""Loading the custom rules a target names: every `.py` file of its
`rule_paths` (files, or directories searched recursively) and every module
of its `rule_modules`, imported with the target root on the import path.
Bytecode is never written for them."""

from __future__ import annotations

import importlib
import importlib.util
import sys
from dataclasses import dataclass
from pathlib import Path

from quorv import rules as authoring
from quorv._hosting.configuration import TargetRules
from quorv._hosting.errors import HostError


@dataclass(frozen=True)
class LoadedRule:
    definition: authoring.RuleDefinition
    # Where it came from: the file relative to the target root ("/"
    # separated), or the module name.
    source: str

    @property
    def code(self) -> str:
        return self.definition.code


def load_rules(settings: TargetRules) -> list[LoadedRule]:
    sys.dont_write_bytecode = True
    root = str(settings.root)
    if root not in sys.path:
        sys.path.insert(0, root)
    authoring._take_registered()
    loaded: list[LoadedRule] = []
    for entry in settings.rule_paths:
        for file in _rule_files(settings.root, entry):
            loaded.extend(_load_file(file, _display(settings.root, file)))
    for module in settings.rule_modules:
        loaded.extend(_load_module(module))
    _refuse_duplicates(loaded)
    return loaded


def _rule_files(root: Path, entry: str) -> list[Path]:
    path = Path(entry)
    if not path.is_absolute():
        path = root / path
    if path.is_dir():
        return sorted(file for file in path.rglob("*.py") if file.is_file())
    if path.is_file():
        return [path]
    raise HostError(f"Custom rule path {entry} does not exist.")


def _display(root: Path, file: Path) -> str:
    try:
        return file.relative_to(root).as_posix()
    except ValueError:
        return file.as_posix()


def _load_file(file: Path, source: str) -> list[LoadedRule]:
    name = f"_quorv_custom_rules_{len(sys.modules)}_{file.stem}"
    spec = importlib.util.spec_from_file_location(name, file)
    if spec is None or spec.loader is None:
        raise HostError(f"Could not load custom rules from {source}.")
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except Exception as error:
        raise _load_error(source, error) from None
    return [LoadedRule(definition, source) for definition in authoring._take_registered()]


def _load_module(name: str) -> list[LoadedRule]:
    try:
        importlib.import_module(name)
    except Exception as error:
        raise _load_error(name, error) from None
    return [LoadedRule(definition, name) for definition in authoring._take_registered()]


def _load_error(source: str, error: Exception) -> HostError:
    return HostError(f"Could not load custom rules from {source}: {describe_exception(error)}")


def describe_exception(error: BaseException) -> str:
    """One line: the exception and where it was raised, "ValueError: bad
    (api.py, line 3)"; a syntax error names its own place."""
    text = f"{type(error).__name__}: {error}"
    if isinstance(error, SyntaxError):
        return text
    # Only a failing rule needs it; every host start would pay its import.
    import traceback

    frames = traceback.extract_tb(error.__traceback__)
    if frames:
        text += f" ({Path(frames[-1].filename).name}, line {frames[-1].lineno})"
    return text


def _refuse_duplicates(loaded: list[LoadedRule]) -> None:
    seen: dict[str, str] = {}
    for rule in loaded:
        if rule.code in seen:
            raise HostError(f"Custom rule {rule.code} is defined twice: in {seen[rule.code]} and in {rule.source}.")
        seen[rule.code] = rule.source
