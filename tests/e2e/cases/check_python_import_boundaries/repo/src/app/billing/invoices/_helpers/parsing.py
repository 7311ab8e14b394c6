class _Parser:
    pass
