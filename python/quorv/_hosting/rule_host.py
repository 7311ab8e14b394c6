"""The custom-rule hosts: one request envelope on standard input, one reply
envelope on standard output. A failure of the project's rules is reported
in the reply's `error`; only a request that cannot be read ends the host
with a non-zero code."""

from __future__ import annotations

import os
import sys

import quorv
from quorv import rules as authoring
from quorv._hosting.configuration import (TargetRules, announced_rules, find_configuration, joined_path,
                                          repository_rules, target_rules)
from quorv._hosting.errors import HostError, outcome, taken
from quorv._hosting.evidence import Evidence, note_host_modules
from quorv._hosting.loading import LoadedRule, load_rules
from quorv._hosting.protocol import claim_reply_stream, member, read_request, write_reply
from quorv._hosting.running import lazy_subjects, repository_prefix, run_rules
from quorv._hosting.selection import resolve_tiers

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable
    from typing import Any


def serve(answer: Callable[[dict[str, Any], Any], dict[str, Any]], announced: bool = False) -> int:
    """`answer` takes the payload and what the host knows of the project:
    with `announced`, the target's rules when quorv gave them as the host's
    argument, loaded (`EarlyRules`); else (or when quorv did not) the
    project configuration, read (and `tomllib` imported). Both happen
    before the request: quorv starts a host before it analyses the target
    and writes the request after."""
    reply_stream = claim_reply_stream()
    configuration = outcome(lambda: announced_rules(sys.argv)) if announced else None
    if configuration is None:
        configuration = outcome(lambda: find_configuration(os.getcwd()))
    elif isinstance(configuration, TargetRules):
        configuration = EarlyRules(configuration)
    try:
        request = read_request()
        protocol = member(request, "protocol", (int,), "protocol number")
        payload = member(request, "payload", (dict,), "payload")
    except HostError as error:
        print(error, file=sys.stderr)
        return 1
    reply: dict[str, Any] = {"protocol": protocol, "runtime_version": quorv.__version__, "messages": []}
    try:
        reply["payload"] = answer(payload, configuration)
    except HostError as error:
        reply["error"] = str(error)
    write_reply(reply_stream, reply)
    return 0


class EarlyRules:
    """The announced target's rules, loaded before the request: quorv
    writes it once it has analysed the target, and the rules' imports
    overlap that. What loading raised is raised where the rules were always
    loaded, once the request is read."""

    __slots__ = ("settings", "_loaded", "_error")

    def __init__(self, settings: TargetRules) -> None:
        self.settings = settings
        self._loaded: list[LoadedRule] = []
        self._error: BaseException | None = None
        note_host_modules()
        try:
            self._loaded = load_rules(settings)
        except BaseException as error:
            self._error = error

    def rules(self) -> list[LoadedRule]:
        if self._error is not None:
            raise self._error
        return self._loaded


def selected_rules(settings: TargetRules, show_warnings: bool,
                   loaded: list[LoadedRule] | None = None) -> tuple[list[LoadedRule], list[LoadedRule]]:
    """The blocking and warning rules of the target: `loaded` when its rules
    were loaded already."""
    if loaded is None:
        loaded = load_rules(settings)
    tiers = resolve_tiers([rule.code for rule in loaded], settings.select, settings.warn, settings.ignore)
    blocking = [rule for rule in loaded if rule.code in tiers.blocking]
    warning = [rule for rule in loaded if rule.code in tiers.warning] if show_warnings else []
    return blocking, warning


def answer_target(payload: dict[str, Any], configuration: Any, file_kind: str) -> dict[str, Any]:
    """The web and Rust hosts: the rules of the payload's target over its
    subjects and facts, with the evidence of what they read."""
    name = payload.get("target")
    if name is not None and not isinstance(name, str):
        raise HostError("The host request has no valid target.")
    show_warnings = payload.get("show_warnings") is True
    early = configuration if isinstance(configuration, EarlyRules) else None
    if early is not None:
        settings = early.settings
    else:
        path, table = taken(configuration)
        settings = target_rules(path, table, name)
    facts = payload.get("facts")
    evidence = Evidence(settings, file_kind, lambda: (), None)
    blocking, warning = selected_rules(settings, show_warnings, early.rules() if early is not None else None)
    context = authoring.RuleContext(name, settings.analyzer, settings.root, lazy_subjects(payload.get("subjects")),
                                    facts if isinstance(facts, dict) else {}, settings.rule_options,
                                    _on_read=evidence.read)
    findings = run_rules(blocking, "blocking", context) + run_rules(warning, "warning", context)
    evidence.rules_ran()
    return {
        "findings": findings,
        "blocking_codes": [rule.code for rule in blocking],
        "warning_codes": [rule.code for rule in warning],
        "dependencies": evidence.records(),
        "cacheable": evidence.cacheable,
    }


def answer_repository(payload: dict[str, Any], configuration: Any) -> dict[str, Any]:
    """The repository host: the `repository_rules` over every target of the
    payload, one run per target; finding paths become repository-relative."""
    show_warnings = payload.get("show_warnings") is True
    targets = payload.get("targets")
    if not isinstance(targets, list):
        raise HostError("The host request has no valid targets.")
    path, table = taken(configuration)
    settings = repository_rules(path, table)
    blocking, warning = selected_rules(settings, show_warnings) if settings else ([], [])
    findings: list[dict[str, Any]] = []
    for target in targets:
        if not isinstance(target, dict):
            raise HostError("The host request has no valid targets.")
        root = target.get("root") if isinstance(target.get("root"), str) else "."
        prefix = repository_prefix(root)
        facts = target.get("facts")
        context = authoring.RuleContext(target.get("name"), str(target.get("analyzer", "python")),
                                        joined_path(os.path.dirname(path), root),
                                        lazy_subjects(target.get("subjects")),
                                        facts if isinstance(facts, dict) else {},
                                        settings.rule_options if settings else {})
        findings += run_rules(blocking, "blocking", context, prefix)
        findings += run_rules(warning, "warning", context, prefix)
    return {
        "findings": findings,
        "blocking_codes": [rule.code for rule in blocking],
        "warning_codes": [rule.code for rule in warning],
        "dependencies": [],
        "cacheable": False,
        "applied_exceptions": 0,
        "cache": None,
    }
