"""Standard streams of a host process.

A host answers with exactly one JSON document on its standard output, so
nothing else may reach it: before any project code runs, the reply keeps a
private duplicate of the output descriptor and descriptor 1 (and
`sys.stdout`) is pointed at standard error, where stray prints, warnings
and the output of child processes land instead.
"""

from __future__ import annotations

import gc
import os
import sys

from quorv._hosting import json_codec, lazy_json
from quorv._hosting.errors import HostError
from quorv._hosting.pipes import widen_pipe

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, BinaryIO


def _spare_the_collector() -> None:
    """Moves every object made so far out of the collector's reach. A host
    lives for one request: what it imported or decoded stays until it exits,
    and walking it again in each collection, and once more at the exit,
    costs the host a noticeable part of its time."""
    gc.freeze()


def claim_reply_stream() -> BinaryIO:
    _spare_the_collector()
    sys.stdout.flush()
    reply = os.fdopen(os.dup(1), "wb")
    # A reply of megabytes is then written in few rounds while quorv reads it.
    widen_pipe(reply.fileno())
    os.dup2(2, 1)
    sys.stdout = sys.stderr
    return reply


def write_reply(stream: BinaryIO, reply: dict[str, Any]) -> None:
    """The reply as UTF-8 bytes, each member written as it is encoded: a
    framed array passed on holds megabytes, written from where it was read."""
    stream.write(b"{")
    for index, (key, value) in enumerate(reply.items()):
        if index:
            stream.write(b",")
        stream.write(_encoded(key) + b":")
        if isinstance(value, lazy_json.LazyRecords):
            for part in value.encoded_parts():
                stream.write(part)
        else:
            stream.write(_encoded(value))
    stream.write(b"}\n")
    stream.flush()
    _spare_the_collector()


def _encoded(value: Any) -> bytes:
    return lazy_json.encoded(value)


def read_request() -> Any:
    # The request's pipe (descriptor 0) passes megabytes in rounds of its
    # default 64 KiB otherwise. Widened only now that it is read, so that a
    # host that ends before reading still breaks the pipe for quorv.
    widen_pipe(0)
    text = sys.stdin.buffer.read()
    try:
        return lazy_json.loads(text)
    except (UnicodeDecodeError, ValueError) as error:
        raise HostError(f"The host request is not valid JSON: {error}") from None


def member(record: Any, key: str, kinds: tuple[type, ...], what: str) -> Any:
    """`record[key]` when `record` is an object holding a value of `kinds`;
    booleans never count as numbers."""
    value = record.get(key) if isinstance(record, dict) else None
    if not isinstance(value, kinds) or (isinstance(value, bool) and bool not in kinds):
        raise HostError(f"The host request has no valid {what}.")
    return value
