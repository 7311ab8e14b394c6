from quorv.rules import Finding, rule


@rule("XPY001", "Totals are spelled in capitals.")
def totals(context):
    for subject in context.subjects:
        if "TOTAL" in context.read_text(subject.path):
            yield Finding(subject.path, line=1)
