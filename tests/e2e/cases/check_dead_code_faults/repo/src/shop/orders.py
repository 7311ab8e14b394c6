from shop.pricing import total


def place_order(items: list[int]) -> int:
    return total(items)


def cancel_order(order_id: int) -> None:
    return None
