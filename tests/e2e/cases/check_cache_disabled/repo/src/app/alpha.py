"""Alpha."""

# another standalone comment
NAME = "alpha"
