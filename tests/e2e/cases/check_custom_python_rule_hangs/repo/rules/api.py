import time

from quorv.rules import rule


@rule("XAPI001", "Modules must not mention the database.")
def no_database(context):
    time.sleep(1000)
    return []
