from shop.orders import place_order
