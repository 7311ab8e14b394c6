"""A small shop used to try quorv."""
