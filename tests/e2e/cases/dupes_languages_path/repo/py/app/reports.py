def summarize(records, width):
    lines = []
    for record in records:
        if not record.visible:
            continue
        label = record.name.ljust(width)
        amount = format_amount(record.amount)
        lines.append(label + " " + amount)
    header = "Summary of " + str(len(lines)) + " records"
    lines.insert(0, header)
    footer = "-" * width
    lines.append(footer)
    return "\n".join(lines)
