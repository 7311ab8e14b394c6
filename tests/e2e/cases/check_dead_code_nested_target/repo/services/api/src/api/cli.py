def main() -> None:
    return None


def unused_helper() -> None:
    return None
