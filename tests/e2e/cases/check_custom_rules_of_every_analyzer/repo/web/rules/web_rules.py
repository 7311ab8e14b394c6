from quorv.rules import Finding, rule


@rule("XWEB001", "Routes must not import the cart directly.", remediation="Load the cart in +page.ts.")
def route_imports(context):
    for file in context.facts["files"]:
        if file["svelte"] and file["svelte"]["route"]:
            for imported in file["imports"]:
                if imported["target_path"] == "src/lib/cart.ts":
                    location = imported["location"]
                    yield Finding(file["path"], line=location["line"], column=location["column"])


@rule("XWW001", "Runes are listed.")
def runes(context):
    for file in context.facts["files"]:
        for handle in file["syntax_handles"]:
            if handle["kind"] == "svelte_rune":
                yield Finding(file["path"], line=handle["location"]["line"], message=f"rune {handle['name']}")
