from quorv.rules import rule


@rule("XAPI001", "API modules must not import the database layer."
def api_imports_database(context):
    return []
