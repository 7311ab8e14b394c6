from enum import Enum

Amount = int


class Kind(Enum):
    CARD = 1


def kind() -> Kind:
    return Kind.CARD
