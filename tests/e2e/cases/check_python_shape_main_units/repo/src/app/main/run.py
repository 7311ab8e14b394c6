"""Entry point."""


def load() -> int:
    """Returns a count."""
    return 1


def announce() -> None:
    """Prints only."""
    print("ready")


def run() -> None:
    """Too many statements, and a discarded count."""
    load()
    announce()
    print("one")
    print("two")


def start() -> None:
    """At the statement limit, keeping the count."""
    count = load()
    announce()
    print(count)


class Runner:
    """Methods are left to the global limit in main units."""

    def go(self) -> None:
        """Too many statements for the global limit."""
        print("one")
        print("two")
        print("three")
        print("four")
