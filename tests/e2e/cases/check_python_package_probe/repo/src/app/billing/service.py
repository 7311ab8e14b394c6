import app.billing.util
