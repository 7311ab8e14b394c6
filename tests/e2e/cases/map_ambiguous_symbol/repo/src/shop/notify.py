def send(order):
    pass


def audit(order):
    pass
