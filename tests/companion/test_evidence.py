"""What the evidence of a host reply says about the files custom rules
read, and when it leaves the result cacheable."""

import hashlib
import importlib
import sys
import tempfile
import unittest
from pathlib import Path

from quorv._hosting.configuration import TargetRules
from quorv._hosting.evidence import Evidence


def _unused():
    raise AssertionError("the target's sources were gathered")


class EvidenceTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp())
        self.settings = TargetRules(name="web", analyzer="typescript", root=self.root)

    def test_reads_that_quorv_checks_again_are_dependencies(self):
        evidence = Evidence(self.settings, "web_file", lambda: (), None)
        evidence.read("NOTES.txt", b"notes\n")
        evidence.read("./src/../NOTES.txt", b"notes\n")
        self.assertTrue(evidence.cacheable)
        self.assertEqual(evidence.records(), [{
            "requester": ".quorv-project-rule", "kind": "web_file", "query": "NOTES.txt",
            "answer": "sha256:" + hashlib.sha256(b"notes\n").hexdigest()}])

    def test_reads_quorv_cannot_check_again_leave_the_result_uncached(self):
        cases = [
            ("../outside.txt", None),
            ("/etc/hostname", None),
            # Only sources are covered where the evidence does not reach quorv.
            ("NOTES.txt", lambda: ["src/a.py"]),
        ]
        for path, sources in cases:
            with self.subTest(path=path, sources=sources is not None):
                evidence = Evidence(self.settings, "python_file", lambda: ["src/b.py"], sources)
                evidence.read(path, b"x")
                self.assertFalse(evidence.cacheable)

    def test_a_subject_read_needs_no_other_source(self):
        evidence = Evidence(self.settings, "python_file", lambda: ["src/b.py"], _unused)
        evidence.read("src/b.py", b"x")
        self.assertTrue(evidence.cacheable)


class ImportedModulesTest(unittest.TestCase):
    """A project module the rules import from beside their rule files."""

    def setUp(self):
        self.root = Path(tempfile.mkdtemp())
        sys.path.insert(0, str(self.root))
        self.addCleanup(sys.path.remove, str(self.root))

    def _import(self, name, text=b"LIMIT = 1\n"):
        (self.root / f"{name}.py").write_bytes(text)
        importlib.import_module(name)
        self.addCleanup(sys.modules.pop, name, None)
        return "sha256:" + hashlib.sha256(text).hexdigest()

    def test_a_module_is_a_read_that_quorv_checks_again(self):
        settings = TargetRules(name="web", analyzer="typescript", root=self.root, rule_paths=["rules"])
        evidence = Evidence(settings, "web_file", lambda: (), None)
        digest = self._import("evidence_limits_web")
        evidence.rules_ran()
        self.assertTrue(evidence.cacheable)
        self.assertIn({"requester": ".quorv-project-rule", "kind": "web_file", "query": "evidence_limits_web.py",
                       "answer": digest}, evidence.records())

    def test_a_python_target_may_import_only_its_sources(self):
        cases = [(["evidence_limits_source.py"], True), (["src/a.py"], False)]
        for sources, cacheable in cases:
            with self.subTest(sources=sources):
                settings = TargetRules(name="shop", analyzer="python", root=self.root, rule_paths=["rules"])
                evidence = Evidence(settings, "python_file", lambda: (), lambda: sources)
                self._import("evidence_limits_source")
                evidence.rules_ran()
                self.assertEqual(evidence.cacheable, cacheable)
                sys.modules.pop("evidence_limits_source")

    def test_a_module_an_earlier_target_loaded_still_counts(self):
        settings = TargetRules(name="web", analyzer="typescript", root=self.root, rule_paths=["rules"])
        Evidence(settings, "web_file", lambda: (), None)
        self._import("evidence_limits_shared")
        later = Evidence(settings, "web_file", lambda: (), None)
        later.rules_ran()
        self.assertIn("evidence_limits_shared.py", [record["query"] for record in later.records()])


if __name__ == "__main__":
    unittest.main()
