def f():
    return a()


def a():
    return 1
