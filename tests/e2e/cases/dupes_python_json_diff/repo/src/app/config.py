def parse_config(text, defaults):
    values = dict(defaults)
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        key, _, value = line.partition("=")
        values[key.strip().lower()] = value.strip()
    if "name" not in values:
        raise ValueError("missing name")
    return values
