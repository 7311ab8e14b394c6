def g(y):
    return y
