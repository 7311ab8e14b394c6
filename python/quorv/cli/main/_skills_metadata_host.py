"""The custom-rule metadata host behind `quorv rule` and the skills: reads
{"protocol": 4, "project_root": ..., "target": ...} and answers with the
target's custom rules as catalogue records and their tiers. A failure ends
the host with code 1 and its text on standard error."""

from __future__ import annotations

import sys

import quorv
from quorv._hosting.catalogue import rule_record
from quorv._hosting.configuration import find_configuration, target_rules
from quorv._hosting.errors import HostError
from quorv._hosting.loading import load_rules
from quorv._hosting.protocol import claim_reply_stream, member, read_request, write_reply
from quorv._hosting.selection import resolve_tiers

METADATA_PROTOCOL = 4


def main() -> int:
    reply_stream = claim_reply_stream()
    try:
        request = read_request()
        protocol = member(request, "protocol", (int,), "protocol number")
        if protocol != METADATA_PROTOCOL:
            raise HostError(f"Unsupported custom-rule metadata protocol {protocol}; expected {METADATA_PROTOCOL}.")
        project_root = member(request, "project_root", (str,), "project root")
        name = request.get("target")
        if name is not None and not isinstance(name, str):
            raise HostError("The host request has no valid target.")
        path, table = find_configuration(project_root)
        settings = target_rules(path, table, name)
        loaded = load_rules(settings)
        tiers = resolve_tiers([rule.code for rule in loaded], settings.select, settings.warn, settings.ignore)
    except HostError as error:
        print(error, file=sys.stderr)
        return 1
    owner = "repository" if settings.repository else "project"
    write_reply(reply_stream, {
        "protocol": METADATA_PROTOCOL,
        "package_version": quorv.__version__,
        "catalogue": [rule_record(rule, settings.analyzer, owner) for rule in loaded],
        "blocking": tiers.blocking,
        "warnings": tiers.warning,
        "ignored": tiers.ignored,
    })
    return 0
