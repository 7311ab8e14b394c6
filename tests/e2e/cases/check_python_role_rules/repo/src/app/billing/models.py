from dataclasses import dataclass


@dataclass
class Invoice:
    total: int


def total() -> int:
    return 1
