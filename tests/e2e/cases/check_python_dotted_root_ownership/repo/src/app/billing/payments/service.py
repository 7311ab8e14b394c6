import app.billing.invoices._helpers.fmt
import app.shipping._helpers.rates
