from shop.billing.types import Invoice

__all__ = ["Invoice"]
