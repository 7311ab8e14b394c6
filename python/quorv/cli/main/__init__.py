"""One module per host that quorv starts with `python -c`."""
