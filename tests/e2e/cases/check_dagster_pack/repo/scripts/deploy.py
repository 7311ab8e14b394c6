def deploy() -> None:
    pass
