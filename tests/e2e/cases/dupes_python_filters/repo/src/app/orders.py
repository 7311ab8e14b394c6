def order_total(order, rates):
    """Total of one order with tax and shipping."""
    subtotal = 0
    for line in order.lines:
        price = line.quantity * line.unit_price
        if line.discount:
            price = price - price * line.discount
        subtotal += price
    tax = subtotal * rates.get(order.region, 0.2)
    shipping = 5 if subtotal < 50 else 0
    return round(subtotal + tax + shipping, 2)
