from quorv.rules import rule


@rule("XWEB001", "Every file is counted.")
def counted(context):
    files = [file for file in context.facts["files"] if file["purpose"] == "excluded"]
    return [context.facts["files"][0]["path"] for _ in range(1 // len(files))]
