"""Dumps CPython's syntax tree of Python files in the normalised form that
python_ast_dump prints for our parser (see INTENDED_DIFFERENCES.md).

Usage: python dump_ast.py LIST_FILE  (one path per line); output on stdout:
'### path' then 'OK <dump>', 'ERROR <line>:<col> <message>' or 'SKIP <reason>'.
"""
import ast
import io
import struct
import sys
import tokenize
import warnings

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)
sys.setrecursionlimit(100000)

BARE = set()


def const(v):
    if v is None or v is True or v is False:
        return repr(v)
    if v is Ellipsis:
        return "..."
    if isinstance(v, int):
        return "i" + str(v)
    if isinstance(v, float):
        return "f" + struct.pack("<d", v).hex()
    if isinstance(v, complex):
        return "c" + struct.pack("<d", v.imag).hex()
    if isinstance(v, str):
        return "s" + v.encode("utf-8", "surrogatepass").hex()
    if isinstance(v, bytes):
        return "b" + v.hex()
    raise TypeError(type(v))


def joined_values(values):
    out = []
    for v in values:
        if isinstance(v, ast.Constant):
            if out and isinstance(out[-1], str):
                out[-1] += v.value
            else:
                out.append(v.value)
        else:
            out.append(v)
    return [v for v in out if not (isinstance(v, str) and v == "")]


def dump(node, out, nopos=False):
    name = type(node).__name__
    if not node._fields and not hasattr(node, "lineno"):
        out.append(name)
        return
    out.append(name)
    if not nopos and getattr(node, "lineno", None) is not None:
        out.append("@%d:%d-%d:%d" % (node.lineno, node.col_offset, node.end_lineno, node.end_col_offset))
    out.append("(")
    first = True
    for field in node._fields:
        if field == "type_comment":
            continue
        value = getattr(node, field, None)
        if field == "value" and name in ("Constant", "MatchSingleton"):
            text = const(value)
        elif value is None or (isinstance(value, list) and not value):
            continue
        else:
            text = None
        if not first:
            out.append(",")
        first = False
        out.append(field + "=")
        if text is not None:
            out.append(text)
        elif name == "JoinedStr" and field == "values":
            out.append("[")
            for i, v in enumerate(joined_values(value)):
                if i:
                    out.append(",")
                if isinstance(v, str):
                    out.append("Constant(value=%s)" % const(v))
                else:
                    dump_formatted(v, out)
            out.append("]")
        else:
            dump_value(value, out)
    out.append(")")


def dump_formatted(node, out):
    out.append("FormattedValue(value=")
    dump_value(node.value, out)
    out.append(",conversion=%d" % node.conversion)
    if node.format_spec is not None:
        out.append(",format_spec=")
        dump(node.format_spec, out, nopos=True)
    out.append(")")


def dump_value(value, out):
    if isinstance(value, ast.AST):
        dump(value, out)
    elif isinstance(value, list):
        out.append("[")
        for i, v in enumerate(value):
            if i:
                out.append(",")
            if v is None:
                out.append("None")
            else:
                dump_value(v, out)
        out.append("]")
    elif isinstance(value, str):
        out.append(value)
    elif isinstance(value, int):
        out.append(str(value))
    else:
        raise TypeError(type(value))


def dump_file(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return "SKIP unreadable: %s" % e
    try:
        encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
    except SyntaxError as e:
        return "SKIP encoding declaration: %s" % e
    if encoding not in ("utf-8", "utf-8-sig"):
        return "SKIP encoding " + encoding
    if b"\r" in data.replace(b"\r\n", b""):
        return "SKIP carriage return without line feed"
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(data)
    except SyntaxError as e:
        return "ERROR %s:%s %s" % (e.lineno, e.offset, e.msg)
    except (ValueError, MemoryError, RecursionError) as e:
        return "ERROR 0:0 %s" % e
    out = []
    dump(tree, out)
    return "OK " + "".join(out)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    w = sys.stdout.write
    for path in paths:
        w("### " + path + "\n" + dump_file(path) + "\n")


if __name__ == "__main__":
    main()
