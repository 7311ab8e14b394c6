def _export() -> None:
    pass
