class HostError(Exception):
    """A failure whose text the host reports as it stands."""


def outcome(compute):
    """What `compute()` returns, or the `HostError` it raises: work done
    early whose failure counts where its result is taken (`taken`)."""
    try:
        return compute()
    except HostError as error:
        return error


def taken(result):
    """The result of `outcome`, its failure raised now."""
    if isinstance(result, HostError):
        raise result
    return result
