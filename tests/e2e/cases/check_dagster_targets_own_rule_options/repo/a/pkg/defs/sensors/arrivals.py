import dagster as dg

from pkg.resources.loading import fetch


@dg.definitions
def arrivals():
    fetch()
    return dg.Definitions()
