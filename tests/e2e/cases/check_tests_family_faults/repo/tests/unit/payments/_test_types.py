from dataclasses import dataclass


@dataclass(frozen=True)
class PaymentCase:
    description: str
    amount: int
    expected_total: int
