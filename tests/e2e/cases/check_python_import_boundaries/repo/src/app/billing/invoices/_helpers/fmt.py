def fmt() -> str:
    return ""
