import dagster as dg

LIMIT = 3


def build(name, size: int):
    """Build the job.

    Longer text.
    """
    # a standalone comment
    count = 0
    return dg.define_asset_job(name)


class Settings:
    retries = compute()


def check(flag: bool) -> None:
    if flag:
        raise ValueError("no")
