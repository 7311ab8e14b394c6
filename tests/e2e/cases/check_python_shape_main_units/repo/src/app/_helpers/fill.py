"""Helpers."""


def fill(items: list[int]) -> list[int]:
    """Mutates its parameter even though it returns it."""
    items.append(1)
    return items


def filled(items: list[int]) -> list[int]:
    """Builds a new list."""
    return [*items, 1]
