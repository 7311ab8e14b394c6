# standalone
x = [1]
