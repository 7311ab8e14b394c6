"""Cache lookups."""


def is_cached_value(key: str) -> int:
    """Matches two contracts that disagree."""
    return len(key)
