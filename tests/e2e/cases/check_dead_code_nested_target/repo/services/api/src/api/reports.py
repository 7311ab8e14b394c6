def weekly() -> None:
    return None
