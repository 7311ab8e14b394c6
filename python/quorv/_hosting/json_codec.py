"""JSON as the hosts read and write it, on the interpreter's own codec
(`_json`, which the `json` package wraps): importing `json` loads `re` and
`enum` too, a noticeable part of a host's start. The texts, values and
errors are those of `json.loads` and of `json.dumps(value,
ensure_ascii=False, separators=(",", ":"))`."""

from __future__ import annotations

import codecs
from _json import encode_basestring, make_encoder, make_scanner

TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable
    from typing import Any

_CONSTANTS = {"-Infinity": float("-inf"), "Infinity": float("inf"), "NaN": float("nan")}
_SPACE = " \t\n\r"


class _Decoding:
    """What the scanner reads of its decoder, as `json.JSONDecoder()` has it."""

    strict = True
    object_pairs_hook = None
    parse_float = float
    parse_int = int
    parse_constant = _CONSTANTS.__getitem__

    def __init__(self, object_hook: Callable[[dict[str, Any]], Any] | None) -> None:
        self.object_hook = object_hook


_plain_scan = make_scanner(_Decoding(None))


def _error(message: str, text: str, position: int) -> ValueError:
    # Only a failing document pays for the `json` package.
    from json import JSONDecodeError

    return JSONDecodeError(message, text, position)


def _encoding_of(data: bytes) -> str:
    """The encoding `json.loads` detects in bytes."""
    if data.startswith((codecs.BOM_UTF32_BE, codecs.BOM_UTF32_LE)):
        return "utf-32"
    if data.startswith((codecs.BOM_UTF16_BE, codecs.BOM_UTF16_LE)):
        return "utf-16"
    if data.startswith(codecs.BOM_UTF8):
        return "utf-8-sig"
    if len(data) >= 4:
        if not data[0]:
            return "utf-16-be" if data[1] else "utf-32-be"
        if not data[1]:
            return "utf-16-le" if data[2] or data[3] else "utf-32-le"
    elif len(data) == 2:
        if not data[0]:
            return "utf-16-be"
        if not data[1]:
            return "utf-16-le"
    return "utf-8"


def _skip_space(text: str, index: int) -> int:
    end = len(text)
    while index < end and text[index] in _SPACE:
        index += 1
    return index


def loads(data: bytes | str, object_hook: Callable[[dict[str, Any]], Any] | None = None) -> Any:
    if isinstance(data, str):
        if data.startswith("\ufeff"):
            raise _error("Unexpected UTF-8 BOM (decode using utf-8-sig)", data, 0)
        text = data
    else:
        text = data.decode(_encoding_of(data), "surrogatepass")
    scan = _plain_scan if object_hook is None else make_scanner(_Decoding(object_hook))
    try:
        value, end = scan(text, _skip_space(text, 0))
    except StopIteration as stop:
        raise _error("Expecting value", text, stop.value) from None
    end = _skip_space(text, end)
    if end != len(text):
        raise _error("Extra data", text, end)
    return value


def _unserializable(value: Any) -> Any:
    raise TypeError(f"Object of type {value.__class__.__name__} is not JSON serializable")


def dumps(value: Any) -> str:
    if isinstance(value, str):
        return encode_basestring(value)
    # A fresh encoder each time: its record of the containers being written
    # may keep entries after a failure.
    encode = make_encoder({}, _unserializable, encode_basestring, None, ":", ",", False, False, True)
    return "".join(encode(value, 0))
