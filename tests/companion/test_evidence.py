"""What the evidence of a host reply says about the files custom rules
read, and when it leaves the result cacheable."""

import hashlib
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


if __name__ == "__main__":
    unittest.main()
