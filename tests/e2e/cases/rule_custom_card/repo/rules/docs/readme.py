from quorv.rules import rule


@rule("XDOC001", "Every package documents itself.")
def package_documentation(context):
    return []
