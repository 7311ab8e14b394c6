import pytest

from src.payments.pay import pay
from tests.unit.payments._test_types import PaymentCase as Case


@pytest.mark.parametrize(
    "test_case",
    [Case(description="whole amount", amount=3, expected_total=3)],
    ids=lambda case: case.description,
)
def test_given_amount_when_paying_then_total(test_case: Case) -> None:
    assert pay(test_case.amount) == test_case.expected_total
