"""Custom rules as rule records of quorv's catalogue."""

from __future__ import annotations

from typing import Any

from quorv._hosting.loading import LoadedRule


def rule_record(rule: LoadedRule, analyzer: str, owner: str) -> dict[str, Any]:
    definition = rule.definition
    return {
        "code": definition.code,
        "family": definition.family,
        "slug": definition.slug,
        "message": definition.message,
        "remediation": definition.remediation,
        "severity": "error",
        "enabled_by_default": True,
        "analyzers": [analyzer],
        "execution_owner": owner,
        "kind": "custom",
        "pack": None,
        "alias_of": None,
        "implementation_code": None,
        "source": rule.source,
        "cacheable": None,
        "options": [],
        "constraints": [],
        "thresholds": [],
        "contract_behaviors": [],
        "configuration_inputs": [],
        "limits": [],
    }
