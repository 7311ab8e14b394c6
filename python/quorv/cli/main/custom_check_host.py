"""The custom-check host: quorv starts it with the check's own arguments
and the names of the Python targets that declare custom rules in
QUORV_INTERNAL_CUSTOM_CHECK_TARGETS, and reads one reply of protocol 1.

The host performs the whole check of those targets: the quorv program
beside this interpreter runs their native analysis (under
QUORV_INTERNAL_HOSTED_CHECK=1 it writes its results instead of a report),
then each target's Python custom rules run over the same sources and add
their findings to the target's result. The native check starts before the
modules that load and run the rules are imported, so that their import
overlaps it."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from collections.abc import Sequence
from typing import Any

import quorv
from quorv._hosting import lazy_json
from quorv._hosting.errors import HostError
from quorv._hosting.protocol import claim_reply_stream, write_reply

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


def _native_program() -> str:
    program = os.path.join(os.path.dirname(sys.executable), "quorv")
    if not os.path.isfile(program):
        raise HostError(f"Could not find the quorv program beside {sys.executable}.")
    return program


def _start_native_check(argv: Sequence[str]) -> subprocess.Popen[bytes]:
    environment = dict(os.environ, QUORV_INTERNAL_HOSTED_CHECK="1")
    try:
        return subprocess.Popen([_native_program(), "check", *argv], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    except OSError as error:
        raise HostError(f"Could not start the native check: {error}") from None


def _native_results(returncode: int, stdout: bytes, stderr: bytes) -> dict[str, Any]:
    """The native results of the targets and what their rules see of them."""
    diagnostic = stderr.decode("utf-8", "replace").strip()
    if returncode != 0:
        raise HostError(diagnostic or f"The native check exited with code {returncode}.")
    try:
        document = lazy_json.loads(stdout)
    except (UnicodeDecodeError, ValueError) as error:
        raise HostError(f"The native check wrote no valid results: {error}") from None
    if not isinstance(document, dict) or not isinstance(document.get("results"), (list, lazy_json.LazyRecords)) or \
            not isinstance(document.get("targets"), list) or len(document["results"]) != len(document["targets"]):
        raise HostError("The native check wrote no valid results.")
    return document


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
        running = _start_native_check(argv)
        try:
            from quorv._hosting import hosted_rules
        finally:
            stdout, stderr = running.communicate()
        native = _native_results(running.returncode, stdout, stderr)
        # A failing custom rule still leaves the results gathered so far.
        reply["results"] = native["results"]
        reply["cache"] = native.get("cache")
        reply["messages"] = [text for text in native.get("messages") or [] if isinstance(text, str)]
        configuration = hosted_rules.project_configuration()
        show_warnings = "--warn" in argv
        for index, target in enumerate(native["targets"]):
            hosted_rules.add_custom_findings(native["results"], index, target, show_warnings, configuration)
    except HostError as error:
        reply["error"] = str(error)
    write_reply(reply_stream, reply)
    return 0
