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

import re
from collections.abc import Callable, Iterable, Mapping
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

__all__ = ["Finding", "RuleContext", "RuleDefinition", "Subject", "rule"]

_CODE = re.compile(r"X[A-Z]*[0-9]+")


@dataclass(frozen=True)
class Finding:
    """One violation. `path` is relative to the target root, "/" separated;
    the message defaults to the rule's own."""

    path: str
    message: str | None = None
    line: int | None = None
    column: int | None = None
    symbol: str | None = None


@dataclass(frozen=True)
class Subject:
    """One source file of the target as quorv prepared it."""

    path: str
    scope: str
    scope_root: str
    relative_parts: tuple[str, ...]
    ownership_root: str | None = None
    ownership_root_declaration: str | None = None
    ownership_relative_parts: tuple[str, ...] = ()


@dataclass(frozen=True)
class RuleContext:
    """What one run of a rule sees of its target. `facts` is the target's
    facts document as quorv built it: "web-facts-v1" for TypeScript and
    Svelte targets (`facts["files"]`, one object per source file), the
    workspace facts for Rust targets, the sources for repository rules."""

    target: str | None
    analyzer: str
    root: Path
    subjects: tuple[Subject, ...] = ()
    facts: Mapping[str, Any] = field(default_factory=dict)
    options: Mapping[str, Any] = field(default_factory=dict)
    # Told of every file read, so the host can say what the result depends on.
    _on_read: Callable[[str, bytes], None] | None = field(default=None, repr=False, compare=False)

    def read_text(self, path: str) -> str:
        """The text of a file below the target root."""
        data = (self.root / path).read_bytes()
        if self._on_read is not None:
            self._on_read(path, data)
        # As a text-mode read gives it: universal newlines.
        return data.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n")


RuleCheck = Callable[[RuleContext], Iterable[Finding] | None]


@dataclass(frozen=True)
class RuleDefinition:
    code: str
    message: str
    remediation: str | None
    check: RuleCheck

    @property
    def slug(self) -> str:
        return self.check.__name__.strip("_").replace("_", "-") or self.code.lower()

    @property
    def family(self) -> str:
        return self.code.rstrip("0123456789")


_registered: list[RuleDefinition] = []


def rule(code: str, message: str, remediation: str | None = None) -> Callable[[RuleCheck], RuleCheck]:
    """Registers the decorated function as the custom rule `code`: "X",
    upper-case letters, then at least one digit (XAPI001)."""
    if not isinstance(code, str) or _CODE.fullmatch(code) is None:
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
