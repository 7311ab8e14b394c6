def send(order):
    pass
