"""Pipes between quorv, its hosts and the hosted check."""

from __future__ import annotations


def widen_pipe(descriptor: int) -> None:
    """Room for 1 MiB in the pipe: megabytes of results pass in rounds of
    the default 64 KiB otherwise, a wake-up of each side a round. A system
    that refuses, or a descriptor that is no pipe, keeps what it has."""
    import fcntl

    try:
        fcntl.fcntl(descriptor, fcntl.F_SETPIPE_SZ, 1 << 20)
    except (AttributeError, OSError):
        pass
