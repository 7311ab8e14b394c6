class _Client:
    pass
