from quorv.rules import Finding, rule


@rule("XAPI001", "Modules must not mention the database.")
def no_database(context):
    for subject in context.subjects:
        if "database" in context.read_text(subject.path):
            yield Finding(subject.path, line=1, column=0)
