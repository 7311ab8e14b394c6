from shop import api
from shop import plain
from shop.billing import types
