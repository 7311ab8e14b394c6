from quorv.rules import Finding, rule


@rule("XAPI001", "Modules must not mention the database.")
def no_database(context):
    yield Finding("../outside.py")
