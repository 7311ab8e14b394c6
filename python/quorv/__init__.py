"""Custom rules for quorv, and the hosts in which quorv runs them."""

__version__ = "0.24.0"
