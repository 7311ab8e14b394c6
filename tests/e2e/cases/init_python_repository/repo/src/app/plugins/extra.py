VALUE: int = 2
