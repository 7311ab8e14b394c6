"""The tiers of custom rules, chosen by the target's selectors the way quorv
chooses the tiers of its built-in rules: `select` and `warn` pick the rules
whose code begins with a selector, `ignore` removes rules from the blocking
tier, and a rule may not be both blocking and warning, nor both warning and
ignored."""

from __future__ import annotations

from quorv import rules
from quorv._hosting.errors import HostError


class Tiers:
    __slots__ = ("blocking", "warning", "ignored")

    def __init__(self, blocking: list[str], warning: list[str], ignored: list[str]) -> None:
        self.blocking = blocking
        self.warning = warning
        self.ignored = ignored


def matching(codes: list[str], selectors: list[str]) -> list[str]:
    valid = [selector for selector in selectors if rules._is_code(selector, digits_needed=False)]
    return [code for code in codes if any(code.startswith(selector) for selector in valid)]


def resolve_tiers(codes: list[str], select: list[str], warn: list[str], ignore: list[str]) -> Tiers:
    ignored = matching(codes, ignore)
    blocking = [code for code in matching(codes, select) if code not in ignored]
    warning = matching(codes, warn)
    for code in blocking:
        if code in warning:
            raise HostError(f"Rule {code} cannot be configured as both blocking and warning.")
    for code in warning:
        if code in ignored:
            raise HostError(f"Rule {code} cannot be configured as both warning and ignored.")
    return Tiers(blocking, warning, ignored)
