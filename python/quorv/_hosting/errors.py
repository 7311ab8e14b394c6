class HostError(Exception):
    """A failure whose text the host reports as it stands."""
