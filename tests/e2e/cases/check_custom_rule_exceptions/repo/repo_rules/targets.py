from quorv.rules import Finding, rule


@rule("XREPO001", "Every target is listed.")
def targets(context):
    for subject in context.subjects:
        if subject.path.endswith(("__init__.py", "service.py")):
            yield Finding(subject.path, message=f"{context.target}: {subject.path}")
