"""The custom rules of the custom-check host: each Python target's rules
over what the hosted native check saw of it, their findings added to the
target's native result."""

from __future__ import annotations

import os
from _collections_abc import Sequence

from quorv import rules as authoring
from quorv._hosting.configuration import TargetRules, announced_check_rules, find_configuration, target_rules
from quorv._hosting.evidence import Evidence
from quorv._hosting.rule_host import selected_rules
from quorv._hosting.running import lazy_subjects, repository_prefix, run_rules

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any

__all__ = ["add_custom_findings", "announced_rules", "project_configuration"]


def project_configuration() -> tuple[str, dict[str, Any]]:
    """The configuration file found from the working directory upward and
    its quorv table."""
    return find_configuration(os.getcwd())


def announced_rules() -> dict[str, TargetRules]:
    """The targets' rules as quorv announced them, by target name."""
    return announced_check_rules(os.environ.get("QUORV_INTERNAL_CUSTOM_CHECK_RULES"))


def _fact_file_paths(facts: Any) -> list[str]:
    files = facts.get("files") if isinstance(facts, dict) else None
    if not isinstance(files, Sequence) or isinstance(files, str):
        return []
    return [file["path"] for file in files if isinstance(file, dict) and isinstance(file.get("path"), str)]


def add_custom_findings(results: Sequence[Any], index: int, target: dict[str, Any], show_warnings: bool,
                        configuration: tuple[str, dict[str, Any]] | None, announced: dict[str, TargetRules]) -> None:
    """Adds the findings of the target's rules to `results[index]`, which
    is only read (decoded) when they change it. The rules are the announced
    ones of the target, else those of the configuration (read now when
    `configuration` is None)."""
    name = target.get("name") or None
    settings = announced.get(name) if name is not None else None
    if settings is None:
        path, table = configuration if configuration is not None else project_configuration()
        settings = target_rules(path, table, name)
    if not settings.rule_paths and not settings.rule_modules:
        return
    facts = target.get("facts")
    context: authoring.RuleContext | None = None
    # Asked only once the rules ran, when the context is made.
    evidence = Evidence(settings, "python_file", lambda: (subject.path for subject in context.subjects),
                        lambda: _fact_file_paths(facts))
    blocking, warning = selected_rules(settings, show_warnings)
    context = authoring.RuleContext(name, settings.analyzer, settings.root, lazy_subjects(target.get("subjects")),
                                    facts if isinstance(facts, dict) else {}, settings.rule_options,
                                    _on_read=evidence.read)
    prefix = repository_prefix(target.get("root"))
    for finding in run_rules(blocking, "blocking", context, prefix) + run_rules(warning, "warning", context, prefix):
        result = results[index]
        fault = {
            "code": finding["code"],
            "alias_of": None,
            "path": finding["path"],
            "line": finding["line"],
            "column": finding["column"],
            "message": finding["message"],
            "remediation": finding["remediation"],
            "warning": finding["severity"] == "warning",
        }
        result["warnings" if fault["warning"] else "faults"].append(fault)
    evidence.rules_ran()
    # What quorv stores of the target covers its sources and rule files only.
    if not evidence.cacheable:
        results[index]["cacheable"] = False
