from quorv.rules import Finding, rule


@rule("XAPI001", "Modules must not mention the configured word.")
def no_word(context):
    for subject in context.subjects:
        if context.options["word"] in context.read_text(subject.path):
            yield Finding(subject.path, line=1, column=0)
