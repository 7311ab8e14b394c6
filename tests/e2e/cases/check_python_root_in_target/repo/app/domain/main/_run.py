def _run() -> None:
    return None
