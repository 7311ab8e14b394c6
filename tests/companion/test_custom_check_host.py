"""The custom-check host's handling of the native check it starts: its
results passed on, and its failures reported in the place of any results,
whatever it wrote before it ended."""

import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

RESULTS = ('{"results":[\n{"analyzer":"python","faults":[],"warnings":[],"selected":1,"excluded":0,'
           '"applied_exceptions":0,"threshold_uses":[],"cacheable":true}\n],'
           '"targets":[{"name":"app","root":".","facts":null,"subjects":[\n]}],"cache":null,"messages":[]}\n')

# The host, its native program replaced by the one named in FAKE_NATIVE.
HOST = ("import os, sys\n"
        "from quorv.cli.main import custom_check_host as host\n"
        "host._native_program = lambda: os.environ['FAKE_NATIVE']\n"
        "raise SystemExit(host._run_custom_check_protocol(argv=tuple(sys.argv[1:])))\n")


class NativeCheckTest(unittest.TestCase):
    def reply(self, directory: Path, native: str) -> dict:
        program = directory / "native"
        program.write_text(f"#!{sys.executable}\nimport os, sys, time\n{textwrap.dedent(native)}")
        program.chmod(0o755)
        announced = {"app": {"name": "app", "analyzer": "python", "directory": str(directory), "root": "."}}
        environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), FAKE_NATIVE=str(program),
                           QUORV_INTERNAL_CUSTOM_CHECK_TARGETS='["app"]',
                           QUORV_INTERNAL_CUSTOM_CHECK_RULES=json.dumps(announced))
        host = subprocess.run([sys.executable, "-B", "-c", HOST], cwd=directory, env=environment,
                              capture_output=True, check=True)
        return json.loads(host.stdout)

    def test_results_pass_and_failures_win_over_what_was_written(self):
        results = json.loads(RESULTS)["results"]
        cases = [
            ("passed on", f"sys.stdout.write({RESULTS!r})\n", None, results),
            ("diagnostic of a failure", f"sys.stdout.write({RESULTS!r})\nsys.stderr.write('broken\\n')\n"
             "sys.exit(3)\n", "broken", []),
            ("exit code without a diagnostic", f"sys.stdout.write({RESULTS!r})\nsys.exit(3)\n",
             "The native check exited with code 3.", []),
            # Its outputs end long before its process does.
            ("failure after the outputs closed", f"sys.stdout.write({RESULTS!r})\nsys.stdout.flush()\n"
             "os.close(1)\nos.close(2)\ntime.sleep(0.3)\nos._exit(4)\n",
             "The native check exited with code 4.", []),
            ("results that do not read", "sys.stdout.write('{\"results\": [')\n",
             "The native check wrote no valid results: ", []),
            ("results of another shape", "sys.stdout.write('{\"results\": [], \"targets\": [{}]}')\n",
             "The native check wrote no valid results.", []),
        ]
        for name, native, error, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                reply = self.reply(Path(directory), native)
                self.assertEqual(reply["results"], expected)
                if error is None:
                    self.assertNotIn("error", reply)
                elif error.endswith(": "):
                    self.assertTrue(reply["error"].startswith(error), reply["error"])
                else:
                    self.assertEqual(reply["error"], error)


if __name__ == "__main__":
    unittest.main()
