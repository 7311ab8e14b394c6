#!/usr/bin/env python3
"""The row generator refuses, with a message naming the record and field,
every catalogue the JSON reader would refuse or the rows cannot hold.

Usage: emit_catalogue_table_test.py PATH_TO_emit_catalogue_table.py
"""

import pathlib
import subprocess
import sys
import tempfile

RULE = ('"code":"QXT001","family":"f","slug":"s","message":"m","severity":"error",'
        '"enabled_by_default":true,"analyzers":["python"],"execution_owner":"file","kind":"core"')


def option(fields):
    return '[{' + RULE + ',"options":[{"name":"o","kind":"integer","required":false,' + fields + '}]}]'


CASES = [
    ("not a list", '{}', "invalid type: map, expected a sequence"),
    ("not JSON", '[', "Expecting value"),
    ("trailing text", '[]x', "Extra data"),
    ("NaN", '[{' + RULE + ',"limits":[{"name":"l","description":"d","value":NaN}]}]', "`NaN` is not JSON"),
    ("positional record", '[["QXT001"]]', "record 0: expected struct RuleRow as a JSON object, found sequence"),
    ("unknown field", '[{' + RULE + ',"colour":"red"}]', "record 0 (QXT001): unknown field `colour`"),
    ("missing field", '[{"code":"QXT001"}]', "record 0 (QXT001): missing field `family`"),
    ("duplicate field", '[{' + RULE + ',"kind":"pack"}]', "duplicate field `kind`"),
    ("unknown analyzer", '[{' + RULE.replace('"python"', '"cobol"') + '}]',
     "record 0 (QXT001).analyzers[0]: unknown variant `cobol`"),
    ("null required string", '[{' + RULE.replace('"m"', 'null') + '}]',
     "record 0 (QXT001).message: invalid type: null, expected a string"),
    ("null list", '[{' + RULE + ',"thresholds":null}]', "thresholds: invalid type: null, expected a sequence"),
    ("integer as boolean", '[{' + RULE.replace(':true', ':1') + '}]',
     "enabled_by_default: invalid type: integer, expected a boolean"),
    ("limit above u32", '[{' + RULE + ',"limits":[{"name":"l","description":"d","value":4294967296}]}]',
     "limits[0].value: invalid value: integer `4294967296`, expected u32"),
    ("negative limit", '[{' + RULE + ',"limits":[{"name":"l","description":"d","value":-1}]}]',
     "limits[0].value: invalid value: integer `-1`, expected u32"),
    ("float limit", '[{' + RULE + ',"limits":[{"name":"l","description":"d","value":1.0}]}]',
     "limits[0].value: invalid type: floating point, expected u32"),
    ("minimum below i64", option('"current_value":1,"minimum":-9223372036854775809'),
     "options[0].minimum: invalid value: integer `-9223372036854775809`, expected i64"),
    ("minimum_items above u64", option('"current_value":1,"minimum_items":18446744073709551616'),
     "options[0].minimum_items: invalid value: integer `18446744073709551616`, expected usize"),
    ("null current value", option('"current_value":null'),
     "options[0].current_value: data did not match any variant of untagged enum RuleOptionValue"),
    ("value above i64", option('"current_value":9223372036854775808'),
     "options[0].current_value: data did not match any variant"),
    ("map value", option('"current_value":{}'), "options[0].current_value: data did not match any variant"),
    ("nested list value", option('"current_value":[[1]]'),
     "options[0].current_value[0]: data did not match any variant"),
    ("boolean list item", option('"current_value":[true]'),
     "options[0].current_value[0]: data did not match any variant"),
    ("lone surrogate", '[{' + RULE.replace('"m"', '"\\ud800"') + '}]',
     "record 0 (QXT001).message: string is not valid Unicode"),
]


def main(argv):
    generator = argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        source = pathlib.Path(scratch) / "rules.json"
        output = pathlib.Path(scratch) / "rows.cpp"
        for name, text, expected in CASES:
            source.write_text(text, encoding="utf-8")
            run = subprocess.run([sys.executable, generator, str(source), str(output)], capture_output=True, text=True)
            fault = None
            if run.returncode != 1:
                fault = f"exit {run.returncode}"
            elif expected not in run.stderr or "the rule catalogue cannot be compiled" not in run.stderr:
                fault = f"stderr {run.stderr!r}"
            elif output.exists():
                fault = "wrote rows"
            if fault:
                failures += 1
                print(f"FAIL {name}: {fault}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
