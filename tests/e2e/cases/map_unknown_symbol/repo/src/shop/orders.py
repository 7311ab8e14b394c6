"""Placing orders."""
from shop import pricing as price_rules
from shop.pricing import total as order_total
from shop.storage import Repository, open_repository
import shop.notify


def place(order, notify_hook):
    repository = Repository()
    repository.save(order)
    store = open_repository()
    store.load(order)
    price_rules.discount(order)
    order_total(order)
    shop.notify.send(order)
    notify_hook(order)
    audit(order)


def audit(order):
    review(order)


def review(order):
    audit(order)
