LEVEL: int = 1
