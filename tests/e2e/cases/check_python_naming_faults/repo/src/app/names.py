"""Names and the results they promise."""

from collections.abc import Iterator


def validate_input(value: int) -> int:
    """Returns a value under a no-return name."""
    if value < 0:
        raise ValueError(value)
    return value


def validate_range(value: int) -> None:
    """Raises only."""
    if value < 0:
        raise ValueError(value)


def is_ready(flags: dict[str, list[int]]) -> dict[str, list[int]]:
    """Predicate with a mapping result."""
    return flags


def has_items(items: list[int]) -> "list[int]":
    """Predicate with a string annotation."""
    return items


def is_empty(items: list[int]) -> bool:
    """A true predicate."""
    return not items


def get_user(name: str) -> None:
    """Value name without a value."""
    print(name)


def to_json(value: int) -> None:
    """Conversion name without a value."""
    print(value)


def get_name(name: str) -> str | None:
    """A true query."""
    return name or None


def iter_rows(rows: list[int]) -> list[int]:
    """Iterator name with an eager result."""
    return list(rows)


def iter_values(rows: list[int]) -> Iterator[int]:
    """A true iterator."""
    return iter(rows)
