class Base:
    def save(self, item):
        self.validate(item)
        self.write(item)

    def validate(self, item):
        pass


class Repository(Base):
    def write(self, item):
        self.backend.put(item)

    def load(self, item):
        pass


def open_repository() -> Repository:
    return Repository()
