from app.billing.main.publish import publish


def _parse_args() -> None:
    pass


def main() -> None:
    _parse_args()
    publish()


if __name__ == "__main__":
    main()
