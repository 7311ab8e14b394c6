#!/usr/bin/env python3
"""Runs scripts/new_rule in a copy of the tables and family sources it edits.

Usage: new_rule_test.py REPOSITORY_ROOT
"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPOSITORY / "scripts" / "new_rule"

# family, code, slug, the family source and the row the table gains
CASES = [
    ("hygiene", "QFH099", "no-scaffolded-fault", "annotations_hygiene.cpp",
     '{"QFH099", check_no_scaffolded_fault},'),
    ("shape", "QFS099", "scaffolded-shape", "shape.cpp", '{"QFS099", check_scaffolded_shape},'),
]


class NewRuleTest(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="quorv-new-rule-"))
        shutil.copytree(REPOSITORY / "scripts" / "catalogue", self.root / "scripts" / "catalogue",
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copytree(REPOSITORY / "src" / "python_rules" / "families", self.root / "src" / "python_rules" / "families")
        # The sources it writes are formatted as the repository's are.
        shutil.copy(REPOSITORY / ".clang-format", self.root / ".clang-format")
        (self.root / "src" / "catalogue" / "data").mkdir(parents=True)
        (self.root / "tests" / "python_rules" / "families").mkdir(parents=True)

    def tearDown(self):
        shutil.rmtree(self.root)

    def run_script(self, *arguments):
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.root), *arguments],
                              capture_output=True, text=True, env={"PYTHONDONTWRITEBYTECODE": "1"})

    def test_scaffolds_catalogue_row_and_test(self):
        for family, code, slug, source, row in CASES:
            with self.subTest(code=code):
                done = self.run_script(family, code, slug, "a scaffolded message", "Fix the scaffolded fault.")
                self.assertEqual(done.returncode, 0, done.stderr)
                rules = json.loads((self.root / "src" / "catalogue" / "data" / "rules.json").read_text())
                by_code = {rule["code"]: rule for rule in rules}
                self.assertEqual(by_code[code]["family"], family)
                self.assertEqual(by_code[code]["slug"], slug)
                self.assertEqual(by_code[code]["message"], "a scaffolded message")
                self.assertEqual(by_code["QPDG" + code[2:]]["alias_of"], code)
                family_text = (self.root / "src" / "python_rules" / "families" / source).read_text()
                self.assertIn(row, family_text)
                self.assertRegex(family_text, rf"NativeFindings\s+check_{slug.replace('-', '_')}\(")
                if shutil.which("clang-format"):
                    formatted = subprocess.run(
                        ["clang-format", "--dry-run", str(self.root / "src" / "python_rules" / "families" / source)],
                        capture_output=True, text=True)
                    self.assertNotIn("warning", formatted.stderr)
                test = self.root / "tests" / "python_rules" / "families" / f"{slug.replace('-', '_')}_test.cpp"
                self.assertIn(f'"{code}"', test.read_text())
                check = subprocess.run(
                    [sys.executable, str(self.root / "scripts" / "catalogue" / "generate_catalogue.py"), "--check"],
                    capture_output=True, text=True, env={"PYTHONDONTWRITEBYTECODE": "1"})
                self.assertEqual(check.returncode, 0, check.stderr)

    def test_sized_table_grows_by_one(self):
        self.assertEqual(self.run_script(*CASES[0][:3], "message", "Remediation.").returncode, 0)
        text = (self.root / "src" / "python_rules" / "families" / "annotations_hygiene.cpp").read_text()
        original = (REPOSITORY / "src" / "python_rules" / "families" / "annotations_hygiene.cpp").read_text()
        self.assertIn("std::array<CodeEntry, 9> hygiene_rules", original)
        self.assertIn("std::array<CodeEntry, 10> hygiene_rules", text)

    def test_refusals_change_nothing(self):
        refusals = [
            (("hygiene", "QFH001", "fresh-slug"), "code QFH001 exists already"),
            (("hygiene", "QFH099", "single-line-docstrings"), "slug single-line-docstrings exists already"),
            (("naming", "QFN099", "fresh-slug"), "unknown family 'naming'"),
            (("hygiene", "QPH099", "fresh-slug"), "invalid code 'QPH099'"),
            (("hygiene", "QFH099", "Fresh_Slug"), "invalid slug 'Fresh_Slug'"),
        ]
        before = {path: path.read_bytes() for path in self.root.rglob("*") if path.is_file()}
        for arguments, error in refusals:
            with self.subTest(arguments=arguments):
                done = self.run_script(*arguments, "message", "Remediation.")
                self.assertEqual(done.returncode, 2)
                self.assertIn(error, done.stderr)
        dry = self.run_script("--dry-run", *CASES[0][:3], "message", "Remediation.")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("scripts/catalogue/rule_codes.py", dry.stdout)
        after = {path: path.read_bytes() for path in self.root.rglob("*") if path.is_file()}
        self.assertEqual(before, after)


if __name__ == "__main__":
    unittest.main()
