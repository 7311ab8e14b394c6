def ok():
    pass
