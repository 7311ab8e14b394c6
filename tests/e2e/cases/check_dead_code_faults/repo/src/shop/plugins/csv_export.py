def load_csv() -> None:
    return None
