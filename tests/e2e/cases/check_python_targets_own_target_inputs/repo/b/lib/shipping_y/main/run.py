def fetch_total(first: int, second: int) -> None:
    print(first, second)
