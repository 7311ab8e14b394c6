"""The custom-check host: quorv starts it with the check's own arguments
and the names of the Python targets that declare custom rules in
QUORV_INTERNAL_CUSTOM_CHECK_TARGETS, and reads one reply of protocol 1.

The host performs the whole check of those targets: the quorv program
beside this interpreter runs their native analysis (under
QUORV_INTERNAL_HOSTED_CHECK=1 it writes its results instead of a report),
then each target's Python custom rules run over the same sources and add
their findings to the target's result."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from collections.abc import Sequence
from pathlib import Path
from typing import Any

import quorv
from quorv import rules as authoring
from quorv._hosting.configuration import find_configuration, target_rules
from quorv._hosting import lazy_json
from quorv._hosting.errors import HostError
from quorv._hosting.evidence import Evidence
from quorv._hosting.protocol import claim_reply_stream, write_reply
from quorv._hosting.rule_host import selected_rules
from quorv._hosting.running import repository_prefix, run_rules, subjects_of

CHECK_PROTOCOL = 1
_TARGETS_VARIABLE = "QUORV_INTERNAL_CUSTOM_CHECK_TARGETS"


def _target_names() -> list[str] | None:
    text = os.environ.get(_TARGETS_VARIABLE)
    if text is None:
        return []
    try:
        names = json.loads(text)
    except ValueError:
        return None
    if not isinstance(names, list) or not all(isinstance(name, str) for name in names):
        return None
    return names


def _native_program() -> Path:
    program = Path(sys.executable).parent / "quorv"
    if not program.is_file():
        raise HostError(f"Could not find the quorv program beside {sys.executable}.")
    return program


def _run_native_check(argv: Sequence[str]) -> dict[str, Any]:
    """The native results of the targets and what their rules see of them."""
    environment = dict(os.environ, QUORV_INTERNAL_HOSTED_CHECK="1")
    try:
        completed = subprocess.run([str(_native_program()), "check", *argv], stdin=subprocess.DEVNULL,
                                   capture_output=True, env=environment, check=False)
    except OSError as error:
        raise HostError(f"Could not start the native check: {error}") from None
    diagnostic = completed.stderr.decode("utf-8", "replace").strip()
    if completed.returncode != 0:
        raise HostError(diagnostic or f"The native check exited with code {completed.returncode}.")
    try:
        document = lazy_json.loads(completed.stdout)
    except (UnicodeDecodeError, ValueError) as error:
        raise HostError(f"The native check wrote no valid results: {error}") from None
    if not isinstance(document, dict) or not isinstance(document.get("results"), list) or not isinstance(
            document.get("targets"), list) or len(document["results"]) != len(document["targets"]):
        raise HostError("The native check wrote no valid results.")
    return document


def _fact_file_paths(facts: Any) -> list[str]:
    files = facts.get("files") if isinstance(facts, dict) else None
    if not isinstance(files, Sequence) or isinstance(files, str):
        return []
    return [file["path"] for file in files if isinstance(file, dict) and isinstance(file.get("path"), str)]


def _add_custom_findings(result: dict[str, Any], target: dict[str, Any], show_warnings: bool,
                         configuration: tuple[Path, dict[str, Any]]) -> None:
    path, table = configuration
    name = target.get("name") or None
    settings = target_rules(path, table, name)
    if not settings.rule_paths and not settings.rule_modules:
        return
    facts = target.get("facts")
    subjects: tuple[authoring.Subject, ...] = ()
    evidence = Evidence(settings, "python_file", lambda: (subject.path for subject in subjects),
                        lambda: _fact_file_paths(facts))
    blocking, warning = selected_rules(settings, show_warnings)
    subjects = subjects_of(target.get("subjects"))
    context = authoring.RuleContext(name, settings.analyzer, settings.root, subjects,
                                    facts if isinstance(facts, dict) else {}, settings.rule_options,
                                    _on_read=evidence.read)
    prefix = repository_prefix(target.get("root"))
    for finding in run_rules(blocking, "blocking", context, prefix) + run_rules(warning, "warning", context, prefix):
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
        result["cacheable"] = False


def _run_custom_check_protocol(argv: Sequence[str] = ()) -> int:
    reply_stream = claim_reply_stream()
    reply: dict[str, Any] = {
        "protocol": CHECK_PROTOCOL,
        "package_version": quorv.__version__,
        "results": [],
        "cache": None,
        "messages": [],
        "show_cache_stats": "--cache-stats" in argv,
    }
    try:
        if _target_names() is None:
            raise HostError(f"{_TARGETS_VARIABLE} must hold a JSON array of target names.")
        native = _run_native_check(argv)
        # A failing custom rule still leaves the results gathered so far.
        reply["results"] = native["results"]
        reply["cache"] = native.get("cache")
        reply["messages"] = [text for text in native.get("messages") or [] if isinstance(text, str)]
        configuration = find_configuration(Path.cwd())
        show_warnings = "--warn" in argv
        for result, target in zip(native["results"], native["targets"]):
            _add_custom_findings(result, target, show_warnings, configuration)
    except HostError as error:
        reply["error"] = str(error)
    write_reply(reply_stream, reply)
    return 0
