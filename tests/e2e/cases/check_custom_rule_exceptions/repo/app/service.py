database = 3
