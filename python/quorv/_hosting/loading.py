"""Loading the custom rules a target names: every `.py` file of its
`rule_paths` (files, or directories searched recursively) and every module
of its `rule_modules`, imported with the target root on the import path.
Bytecode is never written for them."""

from __future__ import annotations

import importlib
import os
import sys

try:
    # What `importlib.util` offers under these names, without the modules
    # it imports beside them (`contextlib`, `collections`, ...).
    from importlib._bootstrap import module_from_spec
    from importlib._bootstrap_external import spec_from_file_location
except ImportError:
    from importlib.util import module_from_spec, spec_from_file_location

from quorv import rules as authoring
from quorv._hosting.configuration import TargetRules, normal_path
from quorv._hosting.errors import HostError


class LoadedRule:
    __slots__ = ("definition", "source")

    def __init__(self, definition: authoring.RuleDefinition, source: str) -> None:
        self.definition = definition
        # Where it came from: the file relative to the target root ("/"
        # separated), or the module name.
        self.source = source

    @property
    def code(self) -> str:
        return self.definition.code


def load_rules(settings: TargetRules) -> list[LoadedRule]:
    sys.dont_write_bytecode = True
    root = os.fspath(settings.root)
    if root not in sys.path:
        sys.path.insert(0, root)
    authoring._take_registered()
    loaded: list[LoadedRule] = []
    for entry in settings.rule_paths:
        for file in _rule_files(root, entry):
            loaded.extend(_load_file(file, _display(root, file)))
    for module in settings.rule_modules:
        loaded.extend(_load_module(module))
    _refuse_duplicates(loaded)
    return loaded


def _rule_files(root: str, entry: str) -> list[str]:
    path = os.path.join(root, entry)
    if os.path.isdir(path):
        found: list[tuple[list[str], str]] = []
        _python_files(normal_path(path), found)
        # In the order of their components, as sorted paths are.
        return [file for _, file in sorted(found)]
    if os.path.isfile(path):
        return [normal_path(path)]
    raise HostError(f"Custom rule path {entry} does not exist.")


def _python_files(directory: str, found: list[tuple[list[str], str]]) -> None:
    """The ".py" files below `directory`, not following linked directories
    (as a recursive glob walks)."""
    try:
        entries = list(os.scandir(directory))
    except OSError:
        return
    for entry in entries:
        try:
            is_directory = entry.is_dir()
        except OSError:
            continue
        if is_directory and not entry.is_symlink():
            _python_files(entry.path, found)
        elif entry.name.endswith(".py") and _is_file(entry):
            found.append((entry.path.split("/"), entry.path))


def _is_file(entry: os.DirEntry[str]) -> bool:
    try:
        return entry.is_file()
    except OSError:
        return False


def _display(root: str, file: str) -> str:
    base = normal_path(root)
    if base == ".":
        return file
    if file.startswith(base.rstrip("/") + "/"):
        return file[len(base.rstrip("/")) + 1:]
    return file


def _load_file(file: str, source: str) -> list[LoadedRule]:
    name = f"_quorv_custom_rules_{len(sys.modules)}_{_stem(file)}"
    spec = spec_from_file_location(name, file)
    if spec is None or spec.loader is None:
        raise HostError(f"Could not load custom rules from {source}.")
    module = module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except Exception as error:
        raise _load_error(source, error) from None
    return [LoadedRule(definition, source) for definition in authoring._take_registered()]


def _stem(file: str) -> str:
    """The file name without its last suffix, as a path object's `stem`."""
    name = os.path.basename(file)
    dot = name.rfind(".")
    return name[:dot] if 0 < dot < len(name) - 1 else name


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
        text += f" ({os.path.basename(frames[-1].filename)}, line {frames[-1].lineno})"
    return text


def _refuse_duplicates(loaded: list[LoadedRule]) -> None:
    seen: dict[str, str] = {}
    for rule in loaded:
        if rule.code in seen:
            raise HostError(f"Custom rule {rule.code} is defined twice: in {seen[rule.code]} and in {rule.source}.")
        seen[rule.code] = rule.source
