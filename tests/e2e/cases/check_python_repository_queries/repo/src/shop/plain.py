from shop.billing.types import Invoice
