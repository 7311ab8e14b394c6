from quorv.rules import Finding, rule


@rule("XAPI001", "API modules must not import the database layer.", remediation="Go through the service layer.")
def api_imports_database(context):
    for subject in context.subjects:
        if subject.path.startswith("app/api/"):
            yield Finding(subject.path)


# Output of a rule file never reaches the reply.
print("loading the API rules")
