from typing import cast

import dagster as dg

from pkg.resources import approved, loading

daily = dg.define_asset_job("daily")


@dg.definitions
def billing_jobs():
    loading.fetch()
    approved.load_tables()
    return cast(dg.JobDefinition, dg.Definitions(jobs=[daily]))
