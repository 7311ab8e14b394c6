"""Reading the large documents quorv sends without building them whole.

quorv writes compact JSON, in which a line feed can only stand between
tokens. It puts one before every element of each facts document's `files`
array (of a web or Rust request's `subjects`, and of a hosted check's
`results`) and one before the array's closing bracket; everything else of
the document stays on the lines between. Such an array is read here as a
`LazyRecords` sequence that decodes an element when it is first read, so a
check whose rules never look at the facts pays for none of them, and an
element never read is written again as the text it came as. A document
without line feeds is decoded as it stands.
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
_FRAMED_KEYS = ("files", "results", "subjects")


class LazyRecords(Sequence):
    """The elements of one framed array, each decoded once, when first read:
    element `i` is the line of `data` that begins at `starts[i]`; the last
    ends at `end`, the line feed before the closing bracket."""

    def __init__(self, data: bytes, starts: list[int], end: int) -> None:
        self._data = data
        self._starts = starts
        self._end = end
        self._decoded: list[Any] = [None] * len(starts)
        self._done = bytearray(len(starts))

    def __len__(self) -> int:
        return len(self._starts)

    def __getitem__(self, index: Any) -> Any:
        if isinstance(index, slice):
            return [self[position] for position in range(*index.indices(len(self)))]
        if index < 0:
            index += len(self)
        if not 0 <= index < len(self):
            raise IndexError("LazyRecords index out of range")
        if not self._done[index]:
            self._decoded[index] = _decode(self._element(index))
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

    def all_objects(self) -> bool:
        """Whether every element is written as an object, told without
        decoding any."""
        data = self._data
        return all([data[start] == 0x7B for start in self._starts])

    def encoded_parts(self) -> Iterator[bytes | memoryview]:
        """Compact JSON of the array in UTF-8, in parts to be written in
        turn: an element never read as a view of the text it came as (a
        result of megabytes is never copied), a read one encoded again (a
        caller may have changed it)."""
        yield b"["
        whole = memoryview(self._data)
        for index in range(len(self)):
            if index:
                yield b","
            if self._done[index]:
                yield encoded(self._decoded[index])
            else:
                start, stop = self._span(index)
                yield whole[start:stop]
        yield b"]"

    def _element(self, index: int) -> bytes:
        start, stop = self._span(index)
        return self._data[start:stop]

    def _span(self, index: int) -> tuple[int, int]:
        start = self._starts[index]
        stop = self._starts[index + 1] - 1 if index + 1 < len(self._starts) else self._end
        if self._data[stop - 1:stop] == b",":
            stop -= 1
        return start, stop


def encoded(value: Any) -> bytes:
    """Compact JSON of `value` in UTF-8; a lone surrogate (an exception's
    message may hold one) is escaped rather than failing the reply."""
    return dumps(value).encode("utf-8", "backslashreplace")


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
    position = 0
    while True:
        # A framed array opens with a bracket that ends its line, and closes
        # with one that begins a line: no element line begins with one.
        opening = data.find(b"[\n", position, end)
        if opening < 0:
            break
        starts, closing = _element_lines(data, opening + 1, end)
        # The marker stands for the whole array, its brackets too.
        skeleton.append(data[position:opening])
        skeleton.append(dumps(_MARKER + str(len(arrays))).encode())
        arrays.append(LazyRecords(data, starts, closing))
        position = closing + 2
    skeleton.append(data[position:end])

    def restore(record: dict[str, Any]) -> dict[str, Any]:
        for key in _FRAMED_KEYS:
            value = record.get(key)
            if isinstance(value, str) and value.startswith(_MARKER):
                record[key] = arrays[int(value[len(_MARKER):])]
        return record

    return _decode(b"".join(skeleton), object_hook=restore)


def _element_lines(data: bytes, feed: int, end: int) -> tuple[list[int], int]:
    """Where each element line of the framed array whose first line feed
    is at `feed` begins, and the line feed before its closing bracket."""
    find = data.find
    starts: list[int] = []
    append = starts.append
    # Thousands of lines: each is told by its first byte, not a slice of it.
    while feed + 1 >= end or data[feed + 1] != 0x5D:
        append(feed + 1)
        feed = find(b"\n", feed + 1, end)
        if feed < 0:
            raise ValueError("a framed array is not closed")
    return starts, feed
