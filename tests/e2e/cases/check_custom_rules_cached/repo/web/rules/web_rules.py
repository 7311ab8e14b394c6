from quorv.rules import Finding, rule


@rule("XWEB001", "Totals are exported as constants.")
def totals(context):
    for file in context.facts["files"]:
        if "total" in context.read_text(file["path"]):
            yield Finding(file["path"], line=1)
