from pkg.defs.jobs.billing._helpers.format import render

summary: dg.JobDefinition = dg.define_asset_job(render())
