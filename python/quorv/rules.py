"""The authoring interface of custom rules.

A rule is a function of one `RuleContext` that yields (or returns) the
`Finding` records of what it judges wrong, registered under its code with
the `rule` decorator::

    from quorv.rules import Finding, rule

    @rule("XAPI001", "API modules must not import the database layer.",
          remediation="Go through the service layer.")
    def api_imports(context):
        for subject in context.subjects:
            if subject.path.startswith("api/") and "db" in context.read_text(subject.path):
                yield Finding(subject.path, line=1)

A rule file or module named by a target's `rule_paths` or `rule_modules`
registers its rules when quorv's hosts load it.
"""

from __future__ import annotations

import os

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterable, Mapping
    from pathlib import Path
    from typing import Any

    RuleCheck = Callable[[RuleContext], Iterable[Finding] | None]

__all__ = ["Finding", "RuleContext", "RuleDefinition", "Subject", "rule"]

# The records below are frozen dataclasses in all but their making: the
# `dataclasses` module (with `inspect`, `re` and `pathlib` below it) costs a
# host more than the rest of its start together, so it is imported only
# when something asks a record for its dataclass fields.
_REQUIRED = object()
# A default made afresh for each record, as `field(default_factory=dict)`.
_NEW_DICT = object()


class _DataclassFields:
    """`__dataclass_fields__`, made when first asked for, so that
    `dataclasses.replace`, `fields`, `asdict` and `is_dataclass` treat a
    record as the frozen dataclass it stands for."""

    def __get__(self, instance: object, owner: type[_Record]) -> dict[str, Any]:
        made = owner.__dict__.get("_made_fields")
        if made is None:
            import dataclasses

            specifications = []
            for name, default, shown, compared in owner._specification:
                keywords = {"repr": shown, "compare": compared}
                if default is _NEW_DICT:
                    keywords["default_factory"] = dict
                elif default is not _REQUIRED:
                    keywords["default"] = default
                specifications.append((name, "Any", dataclasses.field(**keywords)))
            made = dataclasses.make_dataclass(owner.__name__, specifications, frozen=True).__dataclass_fields__
            type.__setattr__(owner, "_made_fields", made)
        return made


class _Record:
    """Equality, hash, repr and immutability as a frozen dataclass has them,
    over `_specification`: (name, default, shown in repr, compared)."""

    __slots__ = ()
    _specification: tuple[tuple[str, Any, bool, bool], ...] = ()
    __dataclass_fields__ = _DataclassFields()

    def __init_subclass__(cls) -> None:
        cls.__match_args__ = tuple(name for name, _, _, _ in cls._specification)
        cls._compared = tuple(name for name, _, _, compared in cls._specification if compared)
        cls._shown = tuple(name for name, _, shown, _ in cls._specification if shown)
        # Each slot's own setter: a host makes thousands of records.
        cls._assigners = tuple(cls.__dict__[name].__set__ for name in cls.__slots__)

    def _assign(self, *values: Any) -> None:
        """Sets the slots, in their order, past the frozen `__setattr__`."""
        for assign, value in zip(self._assigners, values):
            assign(self, value)

    def _key(self) -> tuple[Any, ...]:
        return tuple(getattr(self, name) for name in self._compared)

    def __eq__(self, other: object) -> bool:
        if other.__class__ is self.__class__:
            return self._key() == other._key()
        return NotImplemented

    def __hash__(self) -> int:
        return hash(self._key())

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={getattr(self, name)!r}" for name in self._shown)
        return f"{self.__class__.__qualname__}({shown})"

    def __setattr__(self, name: str, value: Any) -> None:
        from dataclasses import FrozenInstanceError

        raise FrozenInstanceError(f"cannot assign to field {name!r}")

    def __delattr__(self, name: str) -> None:
        from dataclasses import FrozenInstanceError

        raise FrozenInstanceError(f"cannot delete field {name!r}")

    def __reduce__(self) -> tuple[Any, ...]:
        return self.__class__, tuple(getattr(self, name) for name, _, _, _ in self._specification)


class Finding(_Record):
    """One violation. `path` is relative to the target root, "/" separated;
    the message defaults to the rule's own."""

    __slots__ = ("path", "message", "line", "column", "symbol")
    _specification = (("path", _REQUIRED, True, True), ("message", None, True, True), ("line", None, True, True),
                      ("column", None, True, True), ("symbol", None, True, True))

    path: str
    message: str | None
    line: int | None
    column: int | None
    symbol: str | None

    def __init__(self, path: str, message: str | None = None, line: int | None = None, column: int | None = None,
                 symbol: str | None = None) -> None:
        self._assign(path, message, line, column, symbol)


class Subject(_Record):
    """One source file of the target as quorv prepared it."""

    __slots__ = ("path", "scope", "scope_root", "relative_parts", "ownership_root", "ownership_root_declaration",
                 "ownership_relative_parts")
    _specification = (("path", _REQUIRED, True, True), ("scope", _REQUIRED, True, True),
                      ("scope_root", _REQUIRED, True, True), ("relative_parts", _REQUIRED, True, True),
                      ("ownership_root", None, True, True), ("ownership_root_declaration", None, True, True),
                      ("ownership_relative_parts", (), True, True))

    path: str
    scope: str
    scope_root: str
    relative_parts: tuple[str, ...]
    ownership_root: str | None
    ownership_root_declaration: str | None
    ownership_relative_parts: tuple[str, ...]

    def __init__(self, path: str, scope: str, scope_root: str, relative_parts: tuple[str, ...],
                 ownership_root: str | None = None, ownership_root_declaration: str | None = None,
                 ownership_relative_parts: tuple[str, ...] = ()) -> None:
        self._assign(path, scope, scope_root, relative_parts, ownership_root, ownership_root_declaration,
                     ownership_relative_parts)


class RuleContext(_Record):
    """What one run of a rule sees of its target. `facts` is the target's
    facts document as quorv built it: "web-facts-v1" for TypeScript and
    Svelte targets (`facts["files"]`, one object per source file), the
    workspace facts for Rust targets, the sources for repository rules."""

    __slots__ = ("target", "analyzer", "_root", "_subjects", "facts", "options", "_on_read")
    _specification = (("target", _REQUIRED, True, True), ("analyzer", _REQUIRED, True, True),
                      ("root", _REQUIRED, True, True), ("subjects", (), True, True), ("facts", _NEW_DICT, True, True),
                      ("options", _NEW_DICT, True, True), ("_on_read", None, False, False))

    target: str | None
    analyzer: str
    facts: Mapping[str, Any]
    options: Mapping[str, Any]
    # Told of every file read, so the host can say what the result depends on.
    _on_read: Callable[[str, bytes], None] | None

    def __init__(self, target: str | None, analyzer: str, root: Path | str, subjects: tuple[Subject, ...] = (),
                 facts: Mapping[str, Any] = _NEW_DICT, options: Mapping[str, Any] = _NEW_DICT,
                 _on_read: Callable[[str, bytes], None] | None = None) -> None:
        self._assign(target, analyzer, root, subjects, {} if facts is _NEW_DICT else facts,
                     {} if options is _NEW_DICT else options, _on_read)

    @property
    def root(self) -> Path:
        """The target root directory. A host passes its text; the `Path` is
        made when a rule first asks for it, and `pathlib` imported then."""
        root = self._root
        if isinstance(root, str):
            from pathlib import Path

            root = Path(root)
            object.__setattr__(self, "_root", root)
        return root

    @property
    def subjects(self) -> tuple[Subject, ...]:
        """The target's sources. A host may pass what makes them instead;
        they are made when a rule first asks for them."""
        subjects = self._subjects
        if callable(subjects):
            subjects = subjects()
            object.__setattr__(self, "_subjects", subjects)
        return subjects

    def _with_options(self, options: Mapping[str, Any]) -> RuleContext:
        return RuleContext(self.target, self.analyzer, self._root, self._subjects, self.facts, options,
                           self._on_read)

    def read_text(self, path: str) -> str:
        """The text of a file below the target root."""
        with open(os.path.join(self._root, path), "rb") as stream:
            data = stream.read()
        if self._on_read is not None:
            self._on_read(path, data)
        # As a text-mode read gives it: universal newlines.
        return data.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n")


class RuleDefinition(_Record):
    __slots__ = ("code", "message", "remediation", "check")
    _specification = (("code", _REQUIRED, True, True), ("message", _REQUIRED, True, True),
                      ("remediation", _REQUIRED, True, True), ("check", _REQUIRED, True, True))

    code: str
    message: str
    remediation: str | None
    check: RuleCheck

    def __init__(self, code: str, message: str, remediation: str | None, check: RuleCheck) -> None:
        self._assign(code, message, remediation, check)

    @property
    def slug(self) -> str:
        return self.check.__name__.strip("_").replace("_", "-") or self.code.lower()

    @property
    def family(self) -> str:
        return self.code.rstrip(_DIGITS)


_registered: list[RuleDefinition] = []
_DIGITS = "0123456789"


def _is_code(text: str, digits_needed: bool = True) -> bool:
    """Whether `text` is "X", upper-case letters, then digits (at least one
    when `digits_needed`): a rule code, or without digits a selector."""
    letters = text[1:].rstrip(_DIGITS)
    return (text.startswith("X") and all("A" <= letter <= "Z" for letter in letters)
            and (not digits_needed or len(letters) + 1 < len(text)))


def rule(code: str, message: str, remediation: str | None = None) -> Callable[[RuleCheck], RuleCheck]:
    """Registers the decorated function as the custom rule `code`: "X",
    upper-case letters, then at least one digit (XAPI001)."""
    if not isinstance(code, str) or not _is_code(code):
        raise ValueError(f"Custom rule code {code!r} must be X, upper-case letters, then digits (XAPI001).")
    if not isinstance(message, str) or not message.strip():
        raise ValueError(f"Custom rule {code} needs a non-empty message.")
    if remediation is not None and not isinstance(remediation, str):
        raise ValueError(f"Custom rule {code} has a remediation that is not text.")

    def register(check: RuleCheck) -> RuleCheck:
        _registered.append(RuleDefinition(code, message, remediation, check))
        return check

    return register


def _take_registered() -> list[RuleDefinition]:
    """The rules registered since the last call, in registration order."""
    taken = list(_registered)
    _registered.clear()
    return taken
