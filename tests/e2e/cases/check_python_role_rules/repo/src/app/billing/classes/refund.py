class Refund:
    pass
