class Node:
    def step(self) -> "Node":
        return self


def make():
    return make


def run() -> None:
    node = Node()
    make()()()
    make()[0]()[0]()
    node.step().step().step()
    make().step().step()
    node.step()[0].step()
    make.child.child.child.step()
    node.step().step().other()
