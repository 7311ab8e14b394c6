from quorv.rules import rule


@rule("XAPI001", "Modules must not mention the database.")
def no_database(context):
    return 1 // len(context.options)
