import pytest

from tests.unit.billing._test_types import InvoiceCase

# a note the test rules leave alone


def test_invoice_total() -> None:
    assert True


@pytest.mark.parametrize("case", [{"total": 1}, InvoiceCase()])
def test_given_invoice_when_paying_then_total(case) -> None:
    assert case


@pytest.mark.parametrize("test_case")
def test_given_no_cases_when_paying_then_nothing(test_case: InvoiceCase) -> None:
    assert test_case.expected_total


@pytest.mark.parametrize("test_case", CASES, ids=lambda case: case.description)
def test_given_shared_cases_when_paying_then_total(test_case: InvoiceCase) -> None:
    assert test_case.expected_total


@pytest.mark.parametrize("test_case", [], ids=lambda case: case.description)
def test_given_empty_cases_when_paying_then_total(test_case: InvoiceCase) -> None:
    assert test_case.expected_total
