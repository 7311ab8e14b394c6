"""Core arithmetic."""


def add(a, b) -> int:
    """Add two numbers."""
    # a standalone comment
    return a + b


def scale(value: int, factor) -> int:
    """Scale a value."""
    return value * factor
