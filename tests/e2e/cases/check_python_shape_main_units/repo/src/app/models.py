"""Result models."""

from dataclasses import dataclass


@dataclass
class Draft:
    """Mutable."""

    name: str


@dataclass(frozen=True)
class Result:
    """Immutable."""

    name: str
