# a note the runtime rules report
def invoice_total(amount: int) -> int:
    return amount
