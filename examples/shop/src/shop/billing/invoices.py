"""Invoice totals."""


def invoice_total(prices: list[int], discount: int) -> int:
    return sum(prices) - discount


def describe(invoice):
    print(invoice)
    return str(invoice)
