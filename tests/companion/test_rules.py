"""The authoring interface, rule loading and tier selection of the
companion package."""

import copy
import dataclasses
import json
import os
import pickle
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

from quorv import rules
from quorv._hosting.configuration import (TargetRules, announced_check_rules, announced_rules, find_configuration,
                                          target_rules)
from quorv._hosting.errors import HostError
from quorv._hosting.loading import LoadedRule, load_rules
from quorv._hosting.running import is_valid_project_path, repository_prefix, run_rules, subjects_of
from quorv._hosting.selection import resolve_tiers


class RuleDecoratorTest(unittest.TestCase):
    def test_codes_and_messages_are_checked_where_the_rule_is_written(self):
        for code, message, problem in [
            ("XAPI", "m", "must be X, upper-case letters, then digits"),
            ("xapi1", "m", "must be X, upper-case letters, then digits"),
            ("QFA001", "m", "must be X, upper-case letters, then digits"),
            ("X1", "  ", "needs a non-empty message"),
        ]:
            with self.subTest(code=code), self.assertRaisesRegex(ValueError, problem):
                rules.rule(code, message)
        rules._take_registered()

    def test_family_and_slug_come_from_the_code_and_the_function(self):
        @rules.rule("XAPI001", "m")
        def _api_imports(context):
            return []

        (definition,) = rules._take_registered()
        self.assertEqual((definition.family, definition.slug), ("XAPI", "api-imports"))


class RecordTest(unittest.TestCase):
    """The rule records behave as the frozen dataclasses they stand for."""

    RECORDS = [
        rules.Finding("a.py", line=3),
        rules.Subject("src/a.ts", "root", "src", ("a.ts",), ownership_relative_parts=("a.ts",)),
        rules.RuleContext("web", "typescript", "/repo", options={"limit": 2}),
        rules.RuleDefinition("XA1", "m", None, len),
    ]

    def test_records_compare_copy_and_replace_by_their_fields(self):
        for record in self.RECORDS:
            with self.subTest(record=type(record).__name__):
                names = [field.name for field in dataclasses.fields(record)]
                values = {name: getattr(record, name) for name in names}
                self.assertTrue(dataclasses.is_dataclass(record))
                self.assertEqual(type(record)(**values), record)
                self.assertEqual(copy.deepcopy(record), record)
                self.assertEqual(copy.copy(record), record)
                changed = dataclasses.replace(record, **{names[0]: "other"})
                self.assertNotEqual(changed, record)
                self.assertEqual(getattr(changed, names[0]), "other")
                with self.assertRaises(dataclasses.FrozenInstanceError):
                    setattr(record, names[0], "x")
                with self.assertRaises(dataclasses.FrozenInstanceError):
                    delattr(record, names[0])
        finding, _, context, _ = self.RECORDS
        self.assertEqual(pickle.loads(pickle.dumps(finding)), finding)
        self.assertEqual(repr(finding), "Finding(path='a.py', message=None, line=3, column=None, symbol=None)")
        self.assertEqual(dataclasses.asdict(finding)["line"], 3)
        self.assertEqual(rules.Finding("a.py") == ("a.py", None, None, None, None), False)

    def test_a_context_reads_below_its_root_and_tells_the_host(self):
        with tempfile.TemporaryDirectory() as directory:
            Path(directory, "a.txt").write_bytes(b"one\r\ntwo\rthree")
            reads = []
            context = rules.RuleContext("web", "typescript", directory, _on_read=lambda *read: reads.append(read))
            self.assertEqual(context.read_text("a.txt"), "one\ntwo\nthree")
            self.assertEqual(reads, [("a.txt", b"one\r\ntwo\rthree")])
            self.assertEqual(context.root, Path(directory))
            # The root as text and as a path are the same context.
            self.assertEqual(context, rules.RuleContext("web", "typescript", Path(directory)))
            self.assertIn(f"root={Path(directory)!r}", repr(context))
            # Told of the read, but never compared or shown.
            self.assertNotIn("_on_read", repr(context))

    def test_hosts_start_without_the_heavy_modules(self):
        # Each of these costs a host's start more than the rest of it.
        heavy = ["dataclasses", "inspect", "json", "pathlib", "re", "tomllib", "typing"]
        program = ("import sys\n"
                   "import quorv.cli.main._web_custom_rule_host, quorv.cli.main._rust_custom_rule_host\n"
                   "import quorv.cli.main._repository_custom_rule_host, quorv.cli.main.custom_check_host\n"
                   "from quorv._hosting import hosted_rules\n"
                   f"print(sorted(set({heavy!r}) & set(sys.modules)))\n")
        loaded = subprocess.run([sys.executable, "-B", "-c", program], capture_output=True, text=True, check=True,
                                env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        self.assertEqual(loaded.stdout, "[]\n")


class SelectionTest(unittest.TestCase):
    CODES = ["XAPI001", "XAPI002", "XDOC001"]

    def test_tiers_follow_the_selectors(self):
        cases = [
            (["QF"], [], [], ([], [], [])),
            (["X"], [], [], (self.CODES, [], [])),
            (["XAPI"], ["XDOC"], [], (["XAPI001", "XAPI002"], ["XDOC001"], [])),
            (["X"], [], ["XAPI002"], (["XAPI001", "XDOC001"], [], ["XAPI002"])),
            (["X", "x", "XAPI0O1"], [], [], (self.CODES, [], [])),
        ]
        for select, warn, ignore, expected in cases:
            with self.subTest(select=select, warn=warn, ignore=ignore):
                tiers = resolve_tiers(self.CODES, select, warn, ignore)
                self.assertEqual((tiers.blocking, tiers.warning, tiers.ignored), expected)

    def test_conflicting_tiers_are_refused(self):
        for select, warn, ignore, message in [
            (["XAPI"], ["XAPI001"], [], "Rule XAPI001 cannot be configured as both blocking and warning."),
            ([], ["XDOC"], ["X"], "Rule XDOC001 cannot be configured as both warning and ignored."),
        ]:
            with self.subTest(message=message), self.assertRaises(HostError) as raised:
                resolve_tiers(self.CODES, select, warn, ignore)
            self.assertEqual(str(raised.exception), message)


class LoadingTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = Path(self.directory.name)

    def tearDown(self):
        self.directory.cleanup()

    def write(self, relative, text):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text), encoding="utf-8")

    def load(self, configuration, name=None):
        self.write("quorv.toml", configuration)
        path, table = find_configuration(self.root)
        return load_rules(target_rules(path, table, name))

    def test_files_directories_and_modules_register_their_rules(self):
        rule = "from quorv.rules import rule\n@rule('{}', 'm')\ndef check(context):\n    return []\n"
        self.write("web/rules/a.py", rule.format("XA1"))
        self.write("web/rules/nested/b.py", rule.format("XB1"))
        self.write("web/rules/notes.txt", "not a rule")
        self.write("web/acme/checks.py", rule.format("XC1"))
        self.write("web/acme/__init__.py", "")
        loaded = self.load(
            '[targets.web]\nanalyzer = "typescript"\nroot = "web"\nroots = ["src"]\n'
            'rule_paths = ["rules"]\nrule_modules = ["acme.checks"]\n', "web")
        self.assertEqual([(rule.code, rule.source) for rule in loaded],
                         [("XA1", "rules/a.py"), ("XB1", "rules/nested/b.py"), ("XC1", "acme.checks")])
        self.assertFalse(list(self.root.rglob("__pycache__")))

    def test_announced_rules_are_the_rules_the_file_gives(self):
        self.write("quorv.toml", '[targets.web]\nanalyzer = "typescript"\nroot = "./web/"\nroots = ["src"]\n'
                                 'rule_paths = ["rules", "more.py"]\nrule_modules = ["acme.checks"]\n'
                                 'select = ["QPTS", "XWEB"]\nwarn = ["XNOTE"]\nignore = ["XWEB9"]\n')
        path, table = find_configuration(self.root)
        from_file = target_rules(path, table, "web")
        # As quorv writes them: the root normalised, its default selectors added.
        arguments_text = json.dumps({"name": "web", "analyzer": "typescript", "directory": str(self.root),
                                     "root": "web", "rule_paths": ["rules", "more.py"],
                                     "rule_modules": ["acme.checks"], "select": ["QPTS", "XWEB"],
                                     "warn": ["XNOTE"], "ignore": ["XWEB9"]})
        arguments = ["-c", arguments_text]
        announced = announced_rules(arguments)
        self.assertEqual(arguments, ["-c"])
        self.assertEqual({slot: getattr(announced, slot) for slot in TargetRules.__slots__},
                         {slot: getattr(from_file, slot) for slot in TargetRules.__slots__})
        self.assertIsNone(announced_rules(["-c"]))
        # The custom-check host is told them by target name.
        by_name = announced_check_rules(json.dumps({"web": json.loads(arguments_text)}))
        self.assertEqual({slot: getattr(by_name["web"], slot) for slot in TargetRules.__slots__},
                         {slot: getattr(from_file, slot) for slot in TargetRules.__slots__})
        self.assertEqual(announced_check_rules(None), {})
        for text in ["not json", "[]", '{"name": "web", "analyzer": "typescript", "directory": "/r"}']:
            for announce in (lambda: announced_rules(["-c", text]), lambda: announced_check_rules(text),
                             lambda: announced_check_rules(json.dumps({"web": text}))):
                with self.subTest(text=text), self.assertRaises(HostError) as raised:
                    announce()
                self.assertEqual(str(raised.exception), "The host's rule settings are not valid.")

    def test_rule_files_load_in_the_order_of_their_path_components(self):
        rule = "from quorv.rules import rule\n@rule('{}', 'm')\ndef check(context):\n    return []\n"
        for relative, code in [("rules/a/b.py", "XB1"), ("rules/a.b/c.py", "XC1"), ("rules/a.py", "XA1"),
                               ("elsewhere/d.py", "XD1")]:
            self.write(relative, rule.format(code))
        # A linked directory is not searched, as a recursive glob does not.
        os.symlink(self.root / "elsewhere", self.root / "rules" / "linked")
        loaded = self.load('roots = ["."]\nrule_paths = ["./rules/"]\n')
        self.assertEqual([(rule.code, rule.source) for rule in loaded],
                         [("XB1", "rules/a/b.py"), ("XC1", "rules/a.b/c.py"), ("XA1", "rules/a.py")])

    def test_problems_name_the_rule_source(self):
        cases = [
            ("rules/missing.py", {}, "Custom rule path rules/missing.py does not exist."),
            ("rules", {"rules/a.py": "raise ValueError('bad')\n"},
             "Could not load custom rules from rules/a.py: ValueError: bad (a.py, line 1)"),
            ("rules", {"rules/a.py": "from quorv.rules import rule\nrule('X1', 'm')(len)\n",
                       "rules/b.py": "from quorv.rules import rule\nrule('X1', 'n')(len)\n"},
             "Custom rule X1 is defined twice: in rules/a.py and in rules/b.py."),
        ]
        for entry, files, message in cases:
            with self.subTest(message=message):
                for relative, text in files.items():
                    self.write(relative, text)
                with self.assertRaises(HostError) as raised:
                    self.load(f'roots = ["."]\nrule_paths = ["{entry}"]\n')
                self.assertEqual(str(raised.exception), message)


if __name__ == "__main__":
    unittest.main()


class FindingRecordTest(unittest.TestCase):
    def test_project_paths_are_plain_relative_components(self):
        for path in ["src/app.py", "src//app.py", "src/./app.py", "src/", "src/a:b", "ab:c/x", ".hidden/x"]:
            with self.subTest(path=path):
                self.assertTrue(is_valid_project_path(path))
        for path in ["", ".", "./src/app.py", "src/../app.py", "..", "/src/app.py", "C:/x", "c:x", "src\\app.py",
                     "src/a:", "ab:"]:
            with self.subTest(path=path):
                self.assertFalse(is_valid_project_path(path))

    def test_target_roots_become_repository_prefixes(self):
        for root, prefix in [(".", ""), ("", ""), ("./", ""), ("engine", "engine/"), ("./web/app/", "web/app/"),
                             (None, "")]:
            with self.subTest(root=root):
                self.assertEqual(repository_prefix(root), prefix)

    def test_request_subjects_are_the_subjects_a_rule_could_build(self):
        records = [{"path": "src/a.ts", "scope": "root", "scope_root": "src", "relative_parts": ["a.ts"],
                    "ownership_root": "src", "ownership_root_declaration": "roots[0]",
                    "ownership_relative_parts": ["a.ts"]},
                   {"path": "b.ts", "relative_parts": None, "unknown": 1}]
        built = (rules.Subject("src/a.ts", "root", "src", ("a.ts",), "src", "roots[0]", ("a.ts",)),
                 rules.Subject("b.ts", "", "", ()))
        subjects = subjects_of(records)
        self.assertEqual((subjects, hash(subjects), repr(subjects)), (built, hash(built), repr(built)))
        self.assertEqual(dataclasses.replace(subjects[1], scope="test"), rules.Subject("b.ts", "test", "", ()))
        with self.assertRaises(dataclasses.FrozenInstanceError):
            subjects[0].path = "x"
        for invalid in [None, {"path": "a"}, ["a"]]:
            with self.subTest(invalid=invalid), self.assertRaises(HostError):
                subjects_of(invalid)

    def test_findings_that_no_report_can_show_fail_their_rule(self):
        context = rules.RuleContext("app", "python", Path("."))
        for finding, problem in [
            (rules.Finding("../outside.py"), "XA1 returned an invalid project path: ../outside.py."),
            (rules.Finding("a.py", line=-1), "XA1 returned an invalid line: -1."),
            (rules.Finding("a.py", column=2**32), "XA1 returned an invalid column: 4294967296."),
            (rules.Finding("a.py", line=True), "XA1 returned an invalid line: True."),
            (rules.Finding("a.py", message=3), "XA1 returned a message that is not text."),
        ]:
            definition = rules.RuleDefinition("XA1", "m", None, lambda _context, finding=finding: [finding])
            with self.subTest(finding=finding), self.assertRaises(HostError) as raised:
                run_rules([LoadedRule(definition, "rules.py")], "blocking", context)
            self.assertTrue(str(raised.exception).endswith(problem), str(raised.exception))

    def test_finding_paths_are_joined_to_the_target_prefix(self):
        definition = rules.RuleDefinition("XA1", "Default.", "Fix.", lambda _context: [rules.Finding("a.py", line=2)])
        (record,) = run_rules([LoadedRule(definition, "rules.py")], "warning",
                              rules.RuleContext("app", "rust", Path(".")), "engine/")
        self.assertEqual(record, {"code": "XA1", "path": "engine/a.py", "line": 2, "column": None, "symbol": None,
                                  "message": "Default.", "remediation": "Fix.", "severity": "warning"})
