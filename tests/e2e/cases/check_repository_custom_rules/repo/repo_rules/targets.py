from quorv.rules import Finding, rule


@rule("XREPO001", "Every target is listed.")
def targets(context):
    paths = ", ".join(subject.path for subject in context.subjects)
    yield Finding(context.subjects[0].path, message=f"{context.target} ({context.analyzer}): {paths}")
