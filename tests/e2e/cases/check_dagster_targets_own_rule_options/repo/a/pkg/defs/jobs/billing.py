import dagster as dg

from pkg.resources import catalog, loading


@dg.definitions
def billing():
    loading.fetch()
    catalog.list_tables()
    return dg.Definitions()
