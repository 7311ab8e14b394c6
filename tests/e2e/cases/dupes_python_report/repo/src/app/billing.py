def invoice_sum(invoice, taxes):
    subtotal = 0
    for item in invoice.items:
        cost = item.count * item.each
        if item.rebate:
            cost = cost - cost * item.rebate
        subtotal += cost
    tax = subtotal * taxes.get(invoice.zone, 0.25)
    postage = 7 if subtotal < 80 else 1
    return round(subtotal + tax + postage, 3)
