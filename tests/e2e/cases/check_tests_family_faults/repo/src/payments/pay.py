def pay(amount: int) -> int:
    return amount
