"""The custom-check host: quorv starts it with the check's own arguments
and the names of the Python targets that declare custom rules in
QUORV_INTERNAL_CUSTOM_CHECK_TARGETS, and reads one reply of protocol 1.

This companion does not run hosted checks yet; it answers every request
with a reply that carries the reason in `error`."""

from __future__ import annotations

import json
import os
from collections.abc import Sequence
from typing import Any

import quorv
from quorv._hosting.protocol import claim_reply_stream, write_reply

CHECK_PROTOCOL = 1


def _target_names() -> list[str] | None:
    text = os.environ.get("QUORV_INTERNAL_CUSTOM_CHECK_TARGETS")
    if text is None:
        return []
    try:
        names = json.loads(text)
    except ValueError:
        return None
    if not isinstance(names, list) or not all(isinstance(name, str) for name in names):
        return None
    return names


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
    if _target_names() is None:
        reply["error"] = "QUORV_INTERNAL_CUSTOM_CHECK_TARGETS must hold a JSON array of target names."
    else:
        reply["error"] = "This quorv companion does not run Python custom checks yet."
    write_reply(reply_stream, reply)
    return 0
