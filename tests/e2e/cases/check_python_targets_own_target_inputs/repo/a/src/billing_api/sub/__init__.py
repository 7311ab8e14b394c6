def helper() -> None:
    return None
