def refund() -> None:
    pass
