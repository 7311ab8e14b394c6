database = 2
