import app.billing.invoices._helpers.fmt
import app.shipping._helpers.rates
from . import refunds
from app.billing.payments.refunds import *
import app
from app import settings
import scripts.release
from app.billing.invoices._helpers import parsing

PARSER: type = parsing._Parser
