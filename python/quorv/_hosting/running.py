"""Running selected custom rules over one context and turning what they
yield into the finding records of a host reply."""

from __future__ import annotations

import posixpath

from quorv import rules as authoring
from quorv._hosting.errors import HostError
from quorv._hosting.lazy_json import LazyRecords
from quorv._hosting.loading import LoadedRule, describe_exception

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable, Iterator, Sequence
    from typing import Any


_U32_MAX = 2**32 - 1


def is_valid_project_path(path: str) -> bool:
    """A relative path of plain name components, as quorv checks the paths
    of host replies."""
    if not path or "\\" in path or path.startswith("/") or _starts_with_drive(path):
        return False
    components = [part for part in path.split("/") if part]
    kept = components[:1] + [part for part in components[1:] if part != "."]
    return all(part not in (".", "..") and not part.endswith(":") for part in kept)


def _starts_with_drive(path: str) -> bool:
    """Whether `path` begins with an ASCII letter and a colon ("C:")."""
    return len(path) > 1 and path[1] == ":" and ("A" <= path[0] <= "Z" or "a" <= path[0] <= "z")


def repository_prefix(root: Any) -> str:
    """The prefix that turns a path below the target root into one below the
    repository root: "" for the repository root itself."""
    if not isinstance(root, str):
        return ""
    normal = posixpath.normpath(root.replace("\\", "/")) if root else "."
    return "" if normal == "." else normal.rstrip("/") + "/"


def run_rules(rules: list[LoadedRule], severity: str, context: authoring.RuleContext,
              path_prefix: str = "") -> list[dict[str, Any]]:
    findings: list[dict[str, Any]] = []
    for rule in rules:
        options = context.options.get(rule.code, {})
        rule_context = context._with_options(options if isinstance(options, dict) else {})
        try:
            produced = rule.definition.check(rule_context)
            items = list(produced) if produced is not None else []
        except Exception as error:
            raise HostError(f"Custom rule {rule.code} failed: {describe_exception(error)}") from None
        for item in items:
            if not isinstance(item, authoring.Finding):
                raise HostError(f"Custom rule {rule.code} produced {item!r} instead of a Finding.")
            _check_finding(rule, item)
            findings.append(_finding_record(rule, item, severity, path_prefix))
    return findings


def _check_finding(rule: LoadedRule, finding: authoring.Finding) -> None:
    if not isinstance(finding.path, str) or not is_valid_project_path(finding.path):
        raise HostError(f"Custom rule {rule.code} returned an invalid project path: {finding.path}.")
    for what, value in (("line", finding.line), ("column", finding.column)):
        if value is not None and (isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= _U32_MAX):
            raise HostError(f"Custom rule {rule.code} returned an invalid {what}: {value!r}.")
    for what, value in (("message", finding.message), ("symbol", finding.symbol)):
        if value is not None and not isinstance(value, str):
            raise HostError(f"Custom rule {rule.code} returned a {what} that is not text.")
    for what, value in (("path", finding.path), ("message", finding.message), ("symbol", finding.symbol)):
        if value is not None and not _is_unicode_text(value):
            raise HostError(f"Custom rule {rule.code} returned a {what} that is not valid Unicode text: {value!a}.")


def _is_unicode_text(text: str) -> bool:
    """False for a lone surrogate, which no UTF-8 reply can carry."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        return False
    return True


def _finding_record(rule: LoadedRule, finding: authoring.Finding, severity: str, path_prefix: str) -> dict[str, Any]:
    definition = rule.definition
    return {
        "code": definition.code,
        "path": path_prefix + finding.path if path_prefix else finding.path,
        "line": finding.line,
        "column": finding.column,
        "symbol": finding.symbol,
        "message": finding.message if finding.message is not None else definition.message,
        "remediation": definition.remediation,
        "severity": severity,
    }


def subjects_of(records: Any) -> tuple[authoring.Subject, ...]:
    return lazy_subjects(records)()


def lazy_subjects(records: Any) -> Callable[[], tuple[authoring.Subject, ...]]:
    """What makes the subjects of the request's records, checked now and
    made when a rule first asks for them: many rules never do."""
    if not _are_records(records):
        raise HostError("The host request has no valid subjects.")
    return lambda: tuple(_subjects(records))


def _are_records(records: Any) -> bool:
    if isinstance(records, LazyRecords):
        return records.all_objects()
    return isinstance(records, list) and all(isinstance(record, dict) for record in records)


def _subjects(records: Sequence[dict[str, Any]]) -> Iterator[authoring.Subject]:
    # A target has thousands of subjects: each slot is set by its own setter,
    # without the calls of the constructor.
    make = object.__new__
    kind = authoring.Subject
    path, scope, scope_root, relative_parts, ownership_root, declaration, ownership_parts = kind._assigners
    for record in records:
        get = record.get
        subject = make(kind)
        path(subject, str(get("path", "")))
        scope(subject, str(get("scope", "")))
        scope_root(subject, str(get("scope_root", "")))
        relative_parts(subject, tuple(get("relative_parts") or ()))
        ownership_root(subject, get("ownership_root"))
        declaration(subject, get("ownership_root_declaration"))
        ownership_parts(subject, tuple(get("ownership_relative_parts") or ()))
        yield subject
