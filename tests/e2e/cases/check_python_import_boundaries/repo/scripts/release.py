def release() -> None:
    pass
