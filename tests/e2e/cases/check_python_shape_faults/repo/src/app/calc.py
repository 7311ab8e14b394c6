"""Calculations."""

TOTALS: dict[str, int] = {}


def combine(a: int, b: int, c: int, d: int) -> int:
    """Too many parameters."""
    return a + b + c + d


def combine_three(a: int, b: int, c: int) -> int:
    """At the parameter limit."""
    return a + b + c


def record(items: list[int], value: int) -> None:
    """Mutates its parameter without returning it."""
    items.append(value)


def record_and_return(items: list[int], value: int) -> list[int]:
    """Mutates its parameter and returns it."""
    items.append(value)
    return items


def remember(key: str, value: int) -> None:
    """Writes module state."""
    TOTALS[key] = value


def remember_locally(key: str, value: int) -> dict[str, int]:
    """Writes its own state."""
    totals: dict[str, int] = {}
    totals[key] = value
    return totals


class Ledger:
    """Keeps entries behind a call."""

    def add(self, value: int) -> None:
        """Appends through a call result, which has no root name."""
        self.entries().append(value)
