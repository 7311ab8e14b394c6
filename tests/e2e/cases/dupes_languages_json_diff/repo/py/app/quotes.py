def quote_sum(lines, vat):
    base = 0
    for line in lines:
        if line.quantity <= 0:
            continue
        cost = line.price * line.quantity
        if line.discount:
            cost = cost - cost * line.discount
        base = base + cost
    levy = base * vat
    result = round(base + levy, 4)
    log_total(result, len(lines))
    return result
