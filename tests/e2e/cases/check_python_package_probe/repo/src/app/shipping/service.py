import app.shipping.util
