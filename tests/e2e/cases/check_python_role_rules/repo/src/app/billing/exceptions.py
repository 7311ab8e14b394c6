class BillingError(Exception):
    pass


class Ledger:
    pass
