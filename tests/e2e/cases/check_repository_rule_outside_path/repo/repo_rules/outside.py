from quorv.rules import Finding, rule


@rule("XREPO001", "Nothing outside the repository.")
def outside(context):
    yield Finding("../outside.py")
