from quorv.rules import Finding, rule


@rule("XRS001", "Public functions need a doc comment.")
def documented(context):
    for file in context.facts["files"]:
        for item in file["items"]:
            if item["kind"] == "function" and item["visibility"] == "public":
                yield Finding(file["path"], line=item["location"]["start"]["line"],
                              message=f"function {item['name']} is undocumented")
