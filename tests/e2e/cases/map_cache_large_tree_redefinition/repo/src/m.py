def f():
    return b()


def b():
    return 2
