"""Reading the large documents quorv sends without building them whole.

quorv writes compact JSON, in which a line feed can only stand between
tokens. It puts one before every element of each facts document's `files`
array (and of a hosted check's `results`) and one before the array's
closing bracket; everything else of the document stays on the lines
between. Such an array is read here as a `LazyRecords` sequence that
decodes an element when it is first read, so a check whose rules never
look at the facts pays for none of them, and an element never read is
written again as the text it came as. A document without line feeds is
decoded as it stands.
"""

from __future__ import annotations

import gc
from _collections_abc import Sequence

from quorv._hosting.json_codec import dumps, loads as _decode

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Iterator
    from typing import Any

# Stands in the skeleton for a framed array read lazily; the real arrays
# of these keys are lists, never texts, so no document value can be
# mistaken for it.
_MARKER = "\u0000quorv-lazy-files:"
_FRAMED_KEYS = ("files", "results")


class LazyRecords(Sequence):
    """The elements of one framed array, each decoded once, when first read."""

    def __init__(self, data: bytes, spans: list[tuple[int, int]]) -> None:
        self._data = data
        self._spans = spans
        self._decoded: list[Any] = [None] * len(spans)
        self._done = bytearray(len(spans))

    def __len__(self) -> int:
        return len(self._spans)

    def __getitem__(self, index: Any) -> Any:
        if isinstance(index, slice):
            return [self[position] for position in range(*index.indices(len(self)))]
        if index < 0:
            index += len(self)
        if not 0 <= index < len(self):
            raise IndexError("LazyRecords index out of range")
        if not self._done[index]:
            start, end = self._spans[index]
            self._decoded[index] = _decode(self._data[start:end])
            self._done[index] = 1
        return self._decoded[index]

    def __iter__(self) -> Iterator[Any]:
        for index in range(len(self)):
            yield self[index]

    def __eq__(self, other: object) -> bool:
        if isinstance(other, (list, tuple, LazyRecords)):
            return len(self) == len(other) and all(mine == theirs for mine, theirs in zip(self, other))
        return NotImplemented

    def __repr__(self) -> str:
        return f"LazyRecords({len(self)} records)"

    def dumps(self) -> str:
        """Compact JSON of the array: an element never read as the text it
        came as, a read one encoded again (a caller may have changed it)."""
        parts = []
        for index, (start, end) in enumerate(self._spans):
            if self._done[index]:
                parts.append(dumps(self._decoded[index]))
            else:
                parts.append(self._data[start:end].decode("utf-8"))
        return "[" + ",".join(parts) + "]"


def loads(data: bytes) -> Any:
    """The document in `data`, its framed arrays as `LazyRecords`."""
    # A request holds thousands of records and no cycle: collecting while
    # they are made would only walk them again and again.
    collecting = gc.isenabled()
    gc.disable()
    try:
        return _loads(data)
    finally:
        if collecting:
            gc.enable()


def _loads(data: bytes) -> Any:
    end = len(data)
    # Found in place: a stripped copy of a request of megabytes costs.
    while end and data[end - 1] in b" \t\r\n":
        end -= 1
    if data.find(b"\n", 0, end) < 0:
        return _decode(data)
    skeleton: list[bytes] = []
    arrays: list[LazyRecords] = []
    spans: list[tuple[int, int]] | None = None
    for start, stop in _lines(data, end):
        if spans is not None:
            if not data.startswith(b"]", start):
                spans.append((start, stop - 1 if data[stop - 1:stop] == b"," else stop))
                continue
            # The marker stands for the whole array, its closing bracket too.
            arrays.append(LazyRecords(data, spans))
            spans = None
            start += 1
        if data[stop - 1:stop] == b"[" and stop > start:
            skeleton.append(data[start:stop - 1] + dumps(_MARKER + str(len(arrays))).encode())
            spans = []
        else:
            skeleton.append(data[start:stop])
    if spans is not None:
        raise ValueError("a framed array is not closed")

    def restore(record: dict[str, Any]) -> dict[str, Any]:
        for key in _FRAMED_KEYS:
            value = record.get(key)
            if isinstance(value, str) and value.startswith(_MARKER):
                record[key] = arrays[int(value[len(_MARKER):])]
        return record

    return _decode(b"".join(skeleton), object_hook=restore)


def _lines(data: bytes, end: int) -> Iterator[tuple[int, int]]:
    start = 0
    while True:
        stop = data.find(b"\n", start, end)
        if stop < 0:
            yield start, end
            return
        yield start, stop
        start = stop + 1
