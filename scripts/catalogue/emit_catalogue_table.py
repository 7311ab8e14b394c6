#!/usr/bin/env python3
"""Writes the built-in rule catalogue as C++ constant rows, run by the build.

Usage: python3 emit_catalogue_table.py RULES_JSON OUTPUT_CPP [ROWS_NAME]

ROWS_NAME (default `rule_rows`) names the table the source defines, so a test
can link rows of its own beside the program's.

RULES_JSON stays the one source of truth; this turns its records into the
`compiled::RuleTable` of src/catalogue/compiled_catalogue.hpp so the
program never parses it at run time. The rows hold offsets, not pointers:
every text lies in one pool and every list in a flat array of its kind, so
the loader relocates nothing in them. Plain constant rows compile in well
under a second, where initialisers of the string-holding records themselves
take g++ minutes and megabytes of code.

The records are checked as strictly as the program's JSON reader checks
them; a catalogue the reader would refuse, or one the rows cannot hold,
fails the build with a message naming the record and field.
"""

import json
import pathlib
import sys

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1
UINT64_MAX = 2**64 - 1
UINT32_MAX = 2**32 - 1

ANALYZERS = {
    "python": "Analyzer::Python",
    "rust": "Analyzer::Rust",
    "typescript": "Analyzer::Typescript",
    "svelte": "Analyzer::Svelte",
}


class CatalogueError(Exception):
    pass


# --- Checked readers, mirroring the program's JSON reader -------------------
#
# Each returns the value as C++ spells it (None for an absent optional), so
# whatever reaches the writer is known to be representable.


def describe(value):
    if value is None:
        return "null"
    if type(value) is bool:
        return "boolean"
    if type(value) is int:
        return "integer"
    if type(value) is float:
        return "floating point"
    if type(value) is str:
        return "string"
    if type(value) is list:
        return "sequence"
    return "map"


def fail_type(value, expected, where):
    raise CatalogueError(f"{where}: invalid type: {describe(value)}, expected {expected}")


def is_i64(value):
    return type(value) is int and INT64_MIN <= value <= INT64_MAX


class TextPool:
    """Every distinct text once, in the order first met, as bytes of one array."""

    def __init__(self):
        self.data = bytearray()
        self.offsets = {}

    def place(self, data):
        if data not in self.offsets:
            self.offsets[data] = len(self.data)
            self.data += data
        if len(self.data) > UINT32_MAX:
            raise CatalogueError("the texts exceed the offsets of the rows")
        return f"Text{{{self.offsets[data]}, {len(data)}}}"

    def literal_lines(self, width=96):
        """The pool as adjacent string literals, which keep embedded NULs."""
        lines, line = [], []
        for byte in self.data:
            # `?` too, since g++ warns of the trigraphs it could start. Octal escapes
            # are always three digits, so no following character extends them.
            if byte in (0x22, 0x3F, 0x5C) or byte < 0x20 or byte > 0x7E:
                line.append(f"\\{byte:03o}")
            else:
                line.append(chr(byte))
            if sum(map(len, line)) >= width:
                lines.append('"' + "".join(line) + '"')
                line = []
        if line or not lines:
            lines.append('"' + "".join(line) + '"')
        return lines


TEXT_POOL = TextPool()


def cpp_text(text, where):
    try:
        data = text.encode("utf-8")
    except UnicodeEncodeError as error:
        raise CatalogueError(f"{where}: string is not valid Unicode ({error.reason})") from None
    return TEXT_POOL.place(bytes(data))


def cpp_i64(number):
    if number == INT64_MIN:
        return "-9223372036854775807 - 1"
    return str(number)


def read_string(value, where):
    if type(value) is not str:
        fail_type(value, "a string", where)
    return cpp_text(value, where)


def optional(read):
    return lambda value, where: None if value is None else read(value, where)


def read_bool(value, where):
    if type(value) is not bool:
        fail_type(value, "a boolean", where)
    return "true" if value else "false"


def read_list(value, read_item, where):
    if type(value) is not list:
        fail_type(value, "a sequence", where)
    return [read_item(item, f"{where}[{index}]") for index, item in enumerate(value)]


def list_of(read_item):
    return lambda value, where: read_list(value, read_item, where)


def read_ranged(expected, low, high, spell):
    def read(value, where):
        if type(value) is not int:
            fail_type(value, expected, where)
        if not low <= value <= high:
            raise CatalogueError(f"{where}: invalid value: integer `{value}`, expected {expected}")
        return spell(value)
    return read


read_i64 = read_ranged("i64", INT64_MIN, INT64_MAX, cpp_i64)
read_usize = read_ranged("usize", 0, UINT64_MAX, lambda n: f"{n}ULL")
read_u32 = read_ranged("u32", 0, UINT32_MAX, lambda n: f"{n}U")

UNTAGGED = "data did not match any variant of untagged enum RuleOptionValue"


def read_list_item(value, where):
    # Integer is tried before String, as the program does.
    if is_i64(value):
        return f"ListItemRow{{.is_integer = true, .integer = {cpp_i64(value)}}}"
    if type(value) is str:
        return f"ListItemRow{{.text = {cpp_text(value, where)}}}"
    raise CatalogueError(f"{where}: {UNTAGGED}")


def read_option_value(value, where):
    """A value row; a list's items are a ("items", [...]) pool reference."""
    # Untagged: Boolean, Integer, String, then List.
    if type(value) is bool:
        return f"ValueRow{{.kind = ValueKind::Boolean, .flag = {read_bool(value, where)}}}"
    if is_i64(value):
        return f"ValueRow{{.kind = ValueKind::Integer, .integer = {cpp_i64(value)}}}"
    if type(value) is str:
        return f"ValueRow{{.kind = ValueKind::String, .text = {cpp_text(value, where)}}}"
    if type(value) is list:
        items = [read_list_item(item, f"{where}[{index}]") for index, item in enumerate(value)]
        return ("ValueRow{.kind = ValueKind::List", ("ListItemRow", items), "}")
    raise CatalogueError(f"{where}: {UNTAGGED}")


def read_analyzer(value, where):
    if type(value) is not str:
        fail_type(value, "enum Analyzer", where)
    if value not in ANALYZERS:
        raise CatalogueError(
            f"{where}: unknown variant `{value}`, expected one of `python`, `rust`, `typescript`, `svelte`")
    return ANALYZERS[value]


def read_record(shape):
    """`shape` lists (JSON key, C++ member, required, reader, row type of a list).

    Returns (row type, [(member, spelled value, row type of a list or None)])
    for the fields present and not null, in declaration order.
    """
    name, fields = shape

    def read(value, where):
        if type(value) is not dict:
            # The reader also takes positional records; the catalogue holds none, so refuse them.
            raise CatalogueError(f"{where}: expected struct {name} as a JSON object, found {describe(value)}")
        known = [key for key, _, _, _, _ in fields]
        for key in value:
            if key not in known:
                expected = ", ".join(f"`{k}`" for k in known)
                raise CatalogueError(f"{where}: unknown field `{key}`, expected one of {expected}")
        members = []
        for key, member, required, reader, list_row in fields:
            if key not in value:
                if required:
                    raise CatalogueError(f"{where}: missing field `{key}`")
                continue
            spelled = reader(value[key], f"{where}.{key}")
            if spelled is not None:
                members.append((member, spelled, list_row))
        return (name, members)
    return read


TEXTS = "Text"

OPTION = ("OptionRow", [
    ("name", "name", True, read_string, None),
    ("kind", "kind", True, read_string, None),
    ("required", "required", True, read_bool, None),
    ("default", "default_value", False, optional(read_option_value), None),
    ("current_value", "current_value", True, read_option_value, None),
    ("description", "description", False, optional(read_string), None),
    ("choices", "choices", False, optional(list_of(read_string)), TEXTS),
    ("minimum", "minimum", False, optional(read_i64), None),
    ("maximum", "maximum", False, optional(read_i64), None),
    ("minimum_items", "minimum_items", False, optional(read_usize), None),
])

CONSTRAINT = ("ConstraintRow", [
    ("name", "name", True, read_string, None),
    ("description", "description", True, read_string, None),
    ("values", "values", True, list_of(read_string), TEXTS),
])

LIMIT = ("LimitRow", [
    ("name", "name", True, read_string, None),
    ("description", "description", True, read_string, None),
    ("value", "value", True, read_u32, None),
])

RULE = ("RuleRow", [
    ("code", "code", True, read_string, None),
    ("family", "family", True, read_string, None),
    ("slug", "slug", True, read_string, None),
    ("message", "message", True, read_string, None),
    ("remediation", "remediation", False, optional(read_string), None),
    ("severity", "severity", True, read_string, None),
    ("enabled_by_default", "enabled_by_default", True, read_bool, None),
    ("analyzers", "analyzers", True, list_of(read_analyzer), "Analyzer"),
    ("execution_owner", "execution_owner", True, read_string, None),
    ("kind", "kind", True, read_string, None),
    ("pack", "pack", False, optional(read_string), None),
    ("alias_of", "alias_of", False, optional(read_string), None),
    ("implementation_code", "implementation_code", False, optional(read_string), None),
    ("source", "source", False, optional(read_string), None),
    ("cacheable", "cacheable", False, optional(read_bool), None),
    ("options", "options", False, list_of(read_record(OPTION)), "OptionRow"),
    ("constraints", "constraints", False, list_of(read_record(CONSTRAINT)), "ConstraintRow"),
    ("thresholds", "thresholds", False, list_of(read_string), TEXTS),
    ("contract_behaviors", "contract_behaviors", False, list_of(read_string), TEXTS),
    ("configuration_inputs", "configuration_inputs", False, list_of(read_string), TEXTS),
    ("limits", "limits", False, list_of(read_record(LIMIT)), "LimitRow"),
])


# --- Reading the file --------------------------------------------------------


def unique_members(pairs):
    members = {}
    for key, value in pairs:
        if key in members:
            raise CatalogueError(f"duplicate field `{key}`")
        members[key] = value
    return members


def refuse_constant(name):
    raise CatalogueError(f"`{name}` is not JSON")


def load_records(path):
    try:
        text = path.read_bytes().decode("utf-8")
        document = json.loads(text, object_pairs_hook=unique_members, parse_constant=refuse_constant)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        raise CatalogueError(str(error)) from None
    if type(document) is not list:
        raise CatalogueError(f"invalid type: {describe(document)}, expected a sequence")
    rules = []
    for index, record in enumerate(document):
        code = record.get("code") if type(record) is dict else None
        where = f"record {index}" + (f" ({code})" if type(code) is str else "")
        rules.append(read_record(RULE)(record, where))
    return rules


# --- Writing the rows --------------------------------------------------------


class Pools:
    """One flat array of each kind of list element; a list is a slice of its
    array, and lists of the same elements share one."""

    NAME = {TEXTS: "text_lists", "Analyzer": "analyzers", "ListItemRow": "items", "OptionRow": "options",
            "ConstraintRow": "constraints", "LimitRow": "limits"}
    ORDER = [TEXTS, "Analyzer", "ListItemRow", "OptionRow", "ConstraintRow", "LimitRow"]

    def __init__(self):
        self.elements = {row: [] for row in self.ORDER}
        self.slices = {row: {} for row in self.ORDER}

    def array(self, row, elements):
        if not elements:
            return None
        slices = self.slices[row]
        key = tuple(elements)
        if key not in slices:
            flat = self.elements[row]
            slices[key] = f"Slice{{{len(flat)}, {len(elements)}}}"
            flat.extend(elements)
            if len(flat) > UINT32_MAX:
                raise CatalogueError(f"the {self.NAME[row]} exceed the offsets of the rows")
        return slices[key]

    def declarations(self):
        lines = []
        for row in self.ORDER:
            if self.elements[row]:
                lines.append(f"constexpr {row} {self.NAME[row]}[] = {{")
                lines.extend(f"    {element}," for element in self.elements[row])
                lines.append("};")
        return lines

    def table_fields(self):
        """The table's spans in declaration order; an empty array cannot be declared."""
        return [self.NAME[row] if self.elements[row] else "{}" for row in self.ORDER]


def spell_value(value, pools):
    if isinstance(value, tuple):
        head, (row, items), tail = value
        name = pools.array(row, items)
        return head + (f", .items = {name}" if name else "") + tail
    return value


def spell_record(record, pools):
    name, members = record
    parts = []
    for member, value, list_row in members:
        if list_row is None:
            parts.append(f".{member} = {spell_value(value, pools)}")
            continue
        elements = [spell_record(v, pools) if isinstance(v, tuple) else v for v in value]
        array = pools.array(list_row, elements)
        if array is not None:
            parts.append(f".{member} = {array}")
        elif member == "choices":
            # An empty list of choices is still a list, unlike an absent one.
            parts.append(f".{member} = Slice{{}}")
    return name + "{" + ", ".join(parts) + "}"


def source_text(source_name, rules, rows_name):
    pools = Pools()
    rows = [spell_record(rule, pools) for rule in rules]
    lines = [
        f"// Generated from {source_name} by scripts/catalogue/emit_catalogue_table.py; do not edit.",
        "",
        '#include "catalogue/compiled_catalogue.hpp"',
        "",
        "// Absent fields keep their defaults, as they do when the JSON reader meets them.",
        '#pragma GCC diagnostic ignored "-Wmissing-field-initializers"',
        "",
        "namespace quorv::catalogue::compiled {",
        "",
        "namespace {",
        "",
        "using model::Analyzer;",
        "",
        "constexpr char text_pool[] =",
    ]
    lines.extend(f"    {literal}" for literal in TEXT_POOL.literal_lines())
    lines[-1] += ";"
    lines.extend(pools.declarations())
    lines.append("")
    lines.append("constexpr RuleRow rows[] = {")
    lines.extend(f"    {row}," for row in rows)
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    fields = ", ".join(["std::string_view(text_pool, sizeof(text_pool) - 1)", *pools.table_fields(), "rows"])
    lines.append(f"extern const RuleTable {rows_name};")
    lines.append(f"constinit const RuleTable {rows_name} = {{{fields}}};")
    lines.append("")
    lines.append("}  // namespace quorv::catalogue::compiled")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and not argv[3].isidentifier()):
        print("usage: emit_catalogue_table.py RULES_JSON OUTPUT_CPP [ROWS_NAME]", file=sys.stderr)
        return 2
    source, output = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    rows_name = argv[3] if len(argv) == 4 else "rule_rows"
    try:
        rules = load_records(source)
    except CatalogueError as error:
        print(f"{source}: the rule catalogue cannot be compiled: {error}", file=sys.stderr)
        return 1
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(source_text(source.name, rules, rows_name), encoding="ascii")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
