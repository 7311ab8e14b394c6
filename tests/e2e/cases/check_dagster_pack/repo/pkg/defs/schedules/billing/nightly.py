import dagster as dg

from pkg.resources import loading


@dg.definitions
def nightly():
    loading.fetch()
    return dg.Definitions()
