"""What the host entry points share: the protocol streams, the project
configuration, loading, selecting and running custom rules."""
