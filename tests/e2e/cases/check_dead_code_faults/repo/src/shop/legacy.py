def old_total() -> int:
    return 0
