from app.billing.main.export import export


def pay() -> None:
    export()
