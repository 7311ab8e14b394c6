"""Running selected custom rules over one context and turning what they
yield into the finding records of a host reply."""

from __future__ import annotations

from typing import Any

from quorv import rules as authoring
from quorv._hosting.errors import HostError
from quorv._hosting.loading import LoadedRule, describe_exception


def run_rules(rules: list[LoadedRule], severity: str, context: authoring.RuleContext,
              path_prefix: str = "") -> list[dict[str, Any]]:
    findings: list[dict[str, Any]] = []
    for rule in rules:
        options = context.options.get(rule.code, {})
        rule_context = authoring.RuleContext(context.target, context.analyzer, context.root, context.subjects,
                                             context.facts, options if isinstance(options, dict) else {})
        try:
            produced = rule.definition.check(rule_context)
            items = list(produced) if produced is not None else []
        except Exception as error:
            raise HostError(f"Custom rule {rule.code} failed: {describe_exception(error)}") from None
        for item in items:
            if not isinstance(item, authoring.Finding):
                raise HostError(f"Custom rule {rule.code} produced {item!r} instead of a Finding.")
            findings.append(_finding_record(rule, item, severity, path_prefix))
    return findings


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
    if not isinstance(records, list):
        raise HostError("The host request has no valid subjects.")
    subjects = []
    for record in records:
        if not isinstance(record, dict):
            raise HostError("The host request has no valid subjects.")
        subjects.append(authoring.Subject(
            path=str(record.get("path", "")),
            scope=str(record.get("scope", "")),
            scope_root=str(record.get("scope_root", "")),
            relative_parts=tuple(record.get("relative_parts") or ()),
            ownership_root=record.get("ownership_root"),
            ownership_root_declaration=record.get("ownership_root_declaration"),
            ownership_relative_parts=tuple(record.get("ownership_relative_parts") or ()),
        ))
    return tuple(subjects)
