from quorv.rules import Finding, rule


@rule("XRS001", "Every crate root is listed.")
def crate_roots(context):
    for subject in context.subjects:
        if subject.path.endswith("lib.rs") and context.read_text(subject.path):
            yield Finding(subject.path, line=1)
