class Session:
    def __enter__(self):
        return self

    def __exit__(self, *args):
        return None

    def request(self):
        return 1


class Client:
    def send(self):
        return 2


class Service:
    def __init__(self, app: Client, other, clock: "datetime.datetime") -> None:
        self.app = app
        self.other = other
        self.clock = clock

    def run(self):
        self.app.send()
        self.other.go()
        self.clock.now()
        with Session() as session:
            session.request()
        with open("x") as handle:
            handle.read()
