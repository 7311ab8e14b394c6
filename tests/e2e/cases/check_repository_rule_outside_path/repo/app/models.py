database = 1
