LIMIT: int = 3
print(LIMIT)
