def total(order):
    return discount(order)


def discount(order):
    return order
