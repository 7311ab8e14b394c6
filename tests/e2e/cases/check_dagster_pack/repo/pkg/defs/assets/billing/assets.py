from dagster import asset

from pkg.defs.jobs.other.report import summary


def _fee() -> int:
    return 1


@asset
def invoices(context, warehouse):
    return main(context)
