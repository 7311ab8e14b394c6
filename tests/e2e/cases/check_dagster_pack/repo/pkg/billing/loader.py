from dataclasses import dataclass
from enum import Enum

from scripts import deploy
from pkg.shop._helpers.prices import price

TARGET = "pkg.billing.jobs"


@dataclass
class Invoice:
    total: int


class Kind(Enum):
    DAILY = 1


class PaymentError(Exception):
    pass
