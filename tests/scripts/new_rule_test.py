#!/usr/bin/env python3
"""Runs scripts/new_rule in a copy of the tables and rule sources it edits.

Usage: new_rule_test.py REPOSITORY_ROOT [BUILD_DIR]

With a build directory, the scaffold of each kind is also compiled with the
build's flags and linked into its component's test program, and the new test
is seen to fail against the empty rule.
"""
import json
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None
SCRIPT = REPOSITORY / "scripts" / "new_rule"
COPIED = ["src/python_rules/families", "src/web_rules/families", "src/rust_rules/groups"]
# The vocabularies a rule's details are checked against.
COPIED_FILES = ["src/configuration/configuration_keys.hpp", "src/configuration/threshold_defaults.hpp",
                "src/python_rules/engine/execution_planning.cpp"]
TEST_DIRECTORIES = ["tests/python_rules/families", "tests/web_rules", "tests/rust_rules/groups"]

# arguments, the fields of its catalogue record (its implementation code and details), its alias
# code, the file that gains the row and the row, the new test, whether the build checks this one
CASES = [
    (["hygiene", "QFH099", "no-scaffolded-fault"], {"implementation_code": None}, "QPDGH099",
     "src/python_rules/families/annotations_hygiene.cpp", '{"QFH099", check_no_scaffolded_fault},',
     "tests/python_rules/families/no_scaffolded_fault_test.cpp", True),
    (["shape", "QFS099", "scaffolded-shape", "--no-alias", "--owner", "package", "--threshold", "max_role_depth",
      "--option", "max_items", "integer", "3", "--option", "label", "string", "x y", "--option", "paths",
      "string_list", '["a"]'],
     {"implementation_code": None, "execution_owner": "package", "thresholds": ["max_role_depth"],
      "options": [("max_items", "integer", 3), ("label", "string", "x y"), ("paths", "string_list", ["a"])]},
     "QPDGS099",
     "src/python_rules/families/shape.cpp", '{"QFS099", check_scaffolded_shape},',
     "tests/python_rules/families/scaffolded_shape_test.cpp", False),
    (["naming", "QFN099", "returns-awaitable-value", "--behavior", "returns-awaitable"],
     {"implementation_code": None, "contract_behaviors": ["returns-awaitable"]}, "QPDGN099",
     "src/python_rules/families/naming.cpp", '{"QFN099", "returns-awaitable", check_returns_awaitable_value},',
     "tests/python_rules/families/returns_awaitable_value_test.cpp", True),
    (["shape", "QPTSS099", "scaffolded-budget", "--row", "OutsideTests", "--threshold", "max_file_lines"],
     {"implementation_code": "QWS099", "execution_owner": "file", "thresholds": ["max_file_lines"]}, "QPSKS099",
     "src/web_rules/families/family_table.cpp",
     '{"scaffolded budget", ModuleGate::OutsideTests, scaffolded_budget_codes, check_scaffolded_budget},',
     "tests/web_rules/scaffolded_budget_test.cpp", True),
    (["naming", "QPTSN099", "scaffolded-predicate", "--no-alias", "--behavior", "returns-bool"],
     {"implementation_code": "QWN099", "contract_behaviors": ["returns-bool"]}, "QPSKN099",
     "src/web_rules/families/family_table.cpp",
     '{"scaffolded predicate", ModuleGate::Every, scaffolded_predicate_codes, check_scaffolded_predicate},',
     "tests/web_rules/scaffolded_predicate_test.cpp", False),
    (["roles", "QPSKR099", "scaffolded-layout", "--row", "project"],
     {"implementation_code": "QWR099", "execution_owner": "project"}, None, "src/web_rules/families/family_table.cpp",
     '{"scaffolded layout", scaffolded_layout_codes, check_scaffolded_layout},',
     "tests/web_rules/scaffolded_layout_test.cpp", False),
    (["layers", "QPRSL099", "scaffolded-crate-group", "--level", "crate-structure"],
     {"implementation_code": "RSL099", "execution_owner": "project"}, None, "src/rust_rules/groups/group_table.cpp",
     '{"scaffolded crate group", codes(scaffolded_crate_group_codes), check_scaffolded_crate_group},',
     "tests/rust_rules/groups/scaffolded_crate_group_test.cpp", True),
    (["hygiene", "QPRSH099", "scaffolded-hygiene", "--group", "hygiene"], {"implementation_code": "RSH099"}, None,
     "src/rust_rules/groups/group_table.cpp", '"RSA103", "RSH099"});',
     "tests/rust_rules/groups/scaffolded_hygiene_test.cpp", True),
    (["layers", "QPRSL098", "scaffolded-workspace-group", "--level", "workspace"], {"implementation_code": "RSL098"},
     None, "src/rust_rules/groups/group_table.cpp",
     '{"scaffolded workspace group", codes(scaffolded_workspace_group_codes), check_scaffolded_workspace_group},',
     "tests/rust_rules/groups/scaffolded_workspace_group_test.cpp", False),
]


def scratch_object(root, build, source, commands, index):
    """Compiles `source` (a path under root) with the flags of its neighbours in the build."""
    relative = source.relative_to(root)
    real = REPOSITORY / relative
    entries = [entry for entry in commands if pathlib.Path(entry["file"]).parent == real.parent]
    entry = next((entry for entry in entries if pathlib.Path(entry["file"]) == real), entries[0])
    arguments = shlex.split(entry["command"])
    arguments[arguments.index("-o") + 1] = str(root / f"scaffold{index}.o")
    arguments[arguments.index("-c") + 1] = str(source)
    # The tests' precompiled header is built at -O2: this -O0 compile could not use it.
    header = next((at for at, a in enumerate(arguments) if a.endswith("cmake_pch.hxx")), None)
    if header is not None:
        del arguments[header - 1:header + 1]
        arguments.remove("-Winvalid-pch")
    # The scratch copy's headers first; -O0 without debug information compiles fastest.
    scratch_first = {f"-I{REPOSITORY / tree}": [f"-I{root / tree}", f"-I{REPOSITORY / tree}"] for tree in ("src", "tests")}
    arguments = [part for a in arguments if a != "-g" for part in scratch_first.get(a, ["-O0" if a == "-O2" else a])]
    compiled = subprocess.run(arguments, cwd=entry["directory"], capture_output=True, text=True)
    if compiled.returncode != 0:
        raise AssertionError(f"{relative} does not compile:\n{compiled.stderr}")
    return root / f"scaffold{index}.o"


def link_test_program(root, build, component, objects):
    """The component's test program with the scaffold's objects ahead of its libraries."""
    listed = subprocess.run(["ninja", "-C", str(build), "-t", "commands", f"test_{component}"], capture_output=True,
                            text=True, check=True).stdout.strip().splitlines()[-1]
    # The link alone, without the steps that follow it.
    command = listed.removeprefix(": && ").split(" && ")[0]
    arguments = shlex.split(command)
    arguments[arguments.index("-o") + 1] = str(root / "scaffold_test")
    first_object = next(index for index, argument in enumerate(arguments) if argument.endswith(".o"))
    arguments[first_object:first_object] = [str(path) for path in objects]
    linked = subprocess.run(arguments, cwd=build, capture_output=True, text=True)
    if linked.returncode != 0:
        raise AssertionError(f"the scaffold does not link:\n{linked.stderr[-4000:]}")
    return root / "scaffold_test"


class NewRuleTest(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="quorv-new-rule-"))
        shutil.copytree(REPOSITORY / "scripts" / "catalogue", self.root / "scripts" / "catalogue",
                        ignore=shutil.ignore_patterns("__pycache__"))
        for directory in COPIED:
            shutil.copytree(REPOSITORY / directory, self.root / directory)
        for file in COPIED_FILES:
            (self.root / file).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(REPOSITORY / file, self.root / file)
        # The sources it writes are formatted as the repository's are.
        shutil.copy(REPOSITORY / ".clang-format", self.root / ".clang-format")
        for directory in ["src/catalogue/data", *TEST_DIRECTORIES]:
            (self.root / directory).mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_script(self, *arguments):
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.root), *arguments],
                              capture_output=True, text=True, env={"PYTHONDONTWRITEBYTECODE": "1"})

    def scaffold(self, arguments):
        done = self.run_script(*arguments, "a scaffolded message", "Fix the scaffolded fault.")
        self.assertEqual(done.returncode, 0, done.stderr)
        return [self.root / line for line in done.stdout.splitlines()]

    def test_scaffolds_catalogue_row_and_test(self):
        written = set()
        keys = self.root / "src" / "configuration" / "configuration_keys.hpp"
        for arguments, record, alias, source, row, test, _built in CASES:
            family, code, slug = arguments[:3]
            with self.subTest(code=code):
                written.update(self.scaffold(arguments))
                rules = json.loads((self.root / "src" / "catalogue" / "data" / "rules.json").read_text())
                by_code = {rule["code"]: rule for rule in rules}
                self.assertEqual(by_code[code]["family"], family)
                self.assertEqual(by_code[code]["message"], "a scaffolded message")
                found = {field: by_code[code][field] for field in record}
                if "options" in found:
                    found["options"] = [(option["name"], option["kind"], option["default"])
                                        for option in found["options"]]
                self.assertEqual(found, record)
                if record["implementation_code"] is None:
                    self.assertEqual(by_code[code]["slug"], slug)
                if alias and "--no-alias" in arguments:
                    self.assertNotIn(alias, by_code)
                elif alias:
                    self.assertEqual({field: by_code[alias][field] for field in ("alias_of", "message", "kind")},
                                     {"alias_of": code, "message": "a scaffolded message", "kind": "pack"})
                for behavior in record.get("contract_behaviors", []):
                    self.assertEqual(keys.read_text().count(f'"{behavior}"'), 1)
                self.assertIn(row, (self.root / source).read_text())
                self.assertIn(record["implementation_code"] or code, (self.root / test).read_text())
                check = subprocess.run(
                    [sys.executable, str(self.root / "scripts" / "catalogue" / "generate_catalogue.py"), "--check"],
                    capture_output=True, text=True, env={"PYTHONDONTWRITEBYTECODE": "1"})
                self.assertEqual(check.returncode, 0, check.stderr)
        if shutil.which("clang-format"):
            for path in (path for path in written if path.suffix in (".cpp", ".hpp")):
                formatted = subprocess.run(["clang-format", "--dry-run", str(path)], capture_output=True, text=True)
                self.assertNotIn("warning", formatted.stderr, path)

    @unittest.skipIf(BUILD is None or shutil.which("ninja") is None, "no build directory")
    def test_each_kind_builds_and_its_test_fails_until_the_rule_reports(self):
        commands = json.loads((BUILD / "compile_commands.json").read_text())
        for arguments, _record, _alias, _source, _row, test, built in CASES:
            if not built:
                continue
            with self.subTest(code=arguments[1]):
                changed = self.scaffold(arguments)
                sources = [path for path in changed if path.suffix == ".cpp"]
                objects = [scratch_object(self.root, BUILD, path, commands, index) for index, path in enumerate(sources)]
                component = pathlib.Path(test).parts[1]
                program = link_test_program(self.root, BUILD, component, objects)
                suite = re.search(r"TEST\((\w+),", (self.root / test).read_text()).group(1)
                ran = subprocess.run([str(program), f"--gtest_filter={suite}.*"], capture_output=True, text=True)
                self.assertNotEqual(ran.returncode, 0, ran.stdout)
                self.assertIn(f"[  FAILED  ] {suite}.ReportsTheFaultAndNotItsCorrection", ran.stdout)
                for path in [*objects, program]:
                    path.unlink()
                # The next kind starts from the repository's sources again.
                for path in changed:
                    relative = path.relative_to(self.root)
                    if (REPOSITORY / relative).exists() and relative.parts[0] == "src" and relative.suffix != ".json":
                        shutil.copy(REPOSITORY / relative, path)
                    elif relative.parts[0] == "src" and relative.suffix != ".json":
                        path.unlink()

    def test_tables_gain_one_row(self):
        table = self.root / "src" / "python_rules" / "families" / "annotations_hygiene.cpp"
        rows = len(re.findall(r'\n    \{"QFH\d{3}", ', table.read_text()))
        self.scaffold(CASES[0][0])
        self.assertEqual(len(re.findall(r'\n    \{"QFH\d{3}", ', table.read_text())), rows + 1)

    def test_refusals_change_nothing(self):
        refusals = [
            (("hygiene", "QFH001", "fresh-slug"), "code QFH001 exists already"),
            (("hygiene", "QFH099", "single-line-docstrings"), "slug single-line-docstrings exists already"),
            (("naming", "QFN099", "fresh-slug"), "give --behavior NAME"),
            (("shape", "QFS099", "fresh-slug", "--behavior", "returns-bool"), "--behavior is for a core or TypeScript"),
            (("shape", "QFS099", "fresh-slug", "--owner", "everyone"), "unknown owner 'everyone'"),
            (("shape", "QPTSS399", "fresh-slug", "--owner", "project"), "--owner is for core rules"),
            (("shape", "QFS099", "fresh-slug", "--threshold", "max_everything"), "unknown threshold 'max_everything'"),
            (("shape", "QPRSS099", "fresh-slug", "--group", "shape", "--threshold", "max_file_lines"),
             "a Rust rule reads --option values"),
            (("shape", "QPTSS399", "fresh-slug", "--option", "limit", "integer", "3"), "web rules read thresholds"),
            (("shape", "QPRSS099", "fresh-slug", "--group", "shape", "--option", "limit", "integer", "3"),
             "a Rust rule's option is a field of RustRulePolicy"),
            (("shape", "QFS099", "fresh-slug", "--option", "limit", "float", "3"), "unknown option kind 'float'"),
            (("shape", "QFS099", "fresh-slug", "--option", "limit", "integer", "three"), "invalid default 'three'"),
            (("shape", "QPTSS101", "fresh-slug"), "code QWS101 exists already"),
            (("roles", "QPSKR099", "fresh-slug", "--no-alias"), "--no-alias is for a core or TypeScript rule"),
            (("hygiene", "QPH099", "fresh-slug"), "invalid code 'QPH099'"),
            (("hygiene", "QFH099", "Fresh_Slug"), "invalid slug 'Fresh_Slug'"),
            (("shape", "QPTSS001", "fresh-slug"), "code QPTSS001 exists already"),
            (("shape", "QPSKS399", "fresh-slug", "--row", "Sometimes"), "unknown row 'Sometimes'"),
            (("elsewhere", "QPTSS399", "fresh-slug"), "unknown family 'elsewhere'"),
            (("roles", "QPTSR099", "fresh-slug", "--row", "project"), "web_rules/families/fresh_slug.cpp exists"),
            (("hygiene", "QPRSH099", "fresh-slug", "--group", "gone"), "unknown Rust group 'gone'"),
            (("hygiene", "QPRSH099", "fresh-slug"), "give --group NAME or --level"),
            (("contracts", "QPRSC099", "fresh-slug", "--level", "workspace"), "cannot find family contracts of RUST"),
            (("hygiene", "QPRSH099", "workspace-lints", "--level", "workspace"), "groups/workspace_lints.cpp exists"),
        ]
        (self.root / "src" / "web_rules" / "families" / "fresh_slug.cpp").write_text("")
        before = {path: path.read_bytes() for path in self.root.rglob("*") if path.is_file()}
        for arguments, error in refusals:
            with self.subTest(arguments=arguments):
                done = self.run_script(*arguments, "message", "Remediation.")
                self.assertEqual(done.returncode, 2)
                self.assertIn(error, done.stderr)
        dry = self.run_script("--dry-run", *CASES[0][0], "message", "Remediation.")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("scripts/catalogue/rule_codes.py", dry.stdout)
        after = {path: path.read_bytes() for path in self.root.rglob("*") if path.is_file()}
        self.assertEqual(before, after)


if __name__ == "__main__":
    unittest.main()
