from quorv.rules import rule


@rule("XWEB001", "Every file is counted.")
def counted(context):
    return []
