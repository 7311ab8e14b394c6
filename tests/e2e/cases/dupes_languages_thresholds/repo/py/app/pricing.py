def order_total(items, rate):
    subtotal = 0
    for item in items:
        if item.quantity <= 0:
            continue
        price = item.price * item.quantity
        if item.discount:
            price = price - price * item.discount
        subtotal = subtotal + price
    tax = subtotal * rate
    total = round(subtotal + tax, 2)
    log_total(total, len(items))
    return total
