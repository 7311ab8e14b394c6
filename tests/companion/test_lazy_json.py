"""Reading quorv's framed documents: the `files` (a request's `subjects`,
a hosted check's `results`) elements one a line, each decoded only when
read, and written again as they came unless read."""

import fcntl
import gc
import io
import json
import os
import unittest

from quorv._hosting import json_codec, lazy_json
from quorv._hosting.errors import HostError
from quorv._hosting.protocol import read_request, write_reply
from quorv._hosting.running import lazy_subjects


def framed(elements):
    """The array as quorv writes it: a line feed before every element and
    before the closing bracket."""
    return "[" + ",".join("\n" + element for element in elements) + "\n]"


class JsonCodecTest(unittest.TestCase):
    """The hosts' codec reads and writes as the `json` package does."""

    def test_values_are_written_and_read_as_json_has_them(self):
        for value in [{"a": [1, -2.5, 1e300, 10**30, None, True, False]}, "\u00e9\u2028\n\"\x00\ud800", [], {},
                      [float("inf"), float("-inf")], {"k": {"n": [{"x": "y"}]}}]:
            with self.subTest(value=value):
                text = json_codec.dumps(value)
                self.assertEqual(text, json.dumps(value, ensure_ascii=False, separators=(",", ":")))
                for data in (text, json.dumps(value), text.encode("utf-8", "surrogatepass")):
                    self.assertEqual(repr(json_codec.loads(data)), repr(json.loads(data)))

    def test_failures_are_those_of_json(self):
        for data in ["", " ", '{"a":', "[1,]", "1 2", "\ufeff1", '{"a" 1}', '"\\x"', b"\xef\xbb\xbf[1]", b"\xff",
                     b'\x00[\x001\x00]', "[1]\n ", "NaN", b"[1]\x00"]:
            with self.subTest(data=data):
                self.assertEqual(self._result_of(json_codec.loads, data), self._result_of(json.loads, data))
        cyclic = []
        cyclic.append(cyclic)
        for value in [{1j}, {"a": object()}, cyclic]:
            with self.subTest(value=value):
                self.assertEqual(self._result_of(json_codec.dumps, value),
                                 self._result_of(lambda v: json.dumps(v, ensure_ascii=False, separators=(",", ":")),
                                               value))

    @staticmethod
    def _result_of(function, argument):
        try:
            return repr(function(argument))
        except Exception as error:
            return f"{type(error).__name__}: {error}"


class LazyJsonTest(unittest.TestCase):
    def test_framed_arrays_read_like_the_plain_document(self):
        files = [{"path": "a.ts", "source": "x\ny"}, {"path": "b.ts", "calls": [1, [2]]}]
        texts = [json.dumps(file, separators=(",", ":")) for file in files]
        subjects = [{"path": "a.ts", "relative_parts": ["a.ts"]}, {"path": "b.ts", "relative_parts": []}]
        subject_texts = [json.dumps(subject, separators=(",", ":")) for subject in subjects]
        cases = [
            ('{"payload":{"facts":{"analyzer":"typescript","files":%s,"schema_version":"web-facts-v1"},"subjects":%s,'
             '"target":"web"}}' % (framed(texts), framed(subject_texts)),
             {"payload": {"facts": {"analyzer": "typescript", "files": files, "schema_version": "web-facts-v1"},
                          "subjects": subjects, "target": "web"}}),
            ('{"payload":{"facts":{"files":%s},"subjects":%s}}' % (framed([]), framed([])),
             {"payload": {"facts": {"files": []}, "subjects": []}}),
            # Two targets, the first without files, as the hosted check writes them.
            ('{"targets":[{"facts":{"files":%s}},{"facts":{"files":%s},"name":"b"}]}\n' % (framed([]), framed(texts)),
             {"targets": [{"facts": {"files": []}}, {"facts": {"files": files}, "name": "b"}]}),
            ('{"files":[1,2],"name":"plain"}', {"files": [1, 2], "name": "plain"}),
        ]
        for text, expected in cases:
            with self.subTest(text=text[:40]):
                self.assertEqual(lazy_json.loads(text.encode()), expected)

    def test_an_element_is_decoded_only_when_read(self):
        document = lazy_json.loads(('{"files":%s}' % framed(['{"path":"a"}', '{"path":'])).encode())
        files = document["files"]
        self.assertEqual((len(files), files[0], files[-2:-1]), (2, {"path": "a"}, [{"path": "a"}]))
        with self.assertRaises(ValueError):
            files[1]

    def test_results_never_read_are_passed_on_as_their_text(self):
        # Texts json.dumps would write otherwise: an escape, spacing, a long float.
        results = ['{"faults":[],"note":"caf\\u00e9"}', '{"faults":[ ],"n":1.50}', '{"faults":[]}']
        document = lazy_json.loads(('{"results":%s,"targets":[{"facts":{"files":%s}}]}\n'
                                    % (framed(results), framed(['{"path":"a.py"}']))).encode())
        self.assertEqual(len(document["results"]), 3)
        document["results"][1]["faults"].append({"code": "XA1"})
        reply = io.BytesIO()
        write_reply(reply, {"protocol": 1, "results": document["results"], "cache": None})
        self.assertEqual(reply.getvalue().decode(), '{"protocol":1,"results":[%s,{"faults":[{"code":"XA1"}],"n":1.5},%s],'
                                           '"cache":null}\n' % (results[0], results[2]))

    def test_arrays_never_read_are_written_as_their_text(self):
        for elements in [[], ['{"faults":[ ],"n":1.50}'], ['{"a":"x,\\"y"}', '[1, 2]', '{"b":{}}']]:
            with self.subTest(elements=elements):
                document = lazy_json.loads(('{"results":%s}' % framed(elements)).encode())
                reply = io.BytesIO()
                write_reply(reply, {"results": document["results"]})
                self.assertEqual(reply.getvalue().decode(), '{"results":[%s]}\n' % ",".join(elements))

    def test_a_reply_is_utf8_with_lone_surrogates_escaped(self):
        document = lazy_json.loads(('{"results":%s}' % framed(['{"m":"caf\u00e9"}', '{"m":"x"}'])).encode())
        document["results"][1]["m"] = "bad \ud800 \u00e9"
        reply = io.BytesIO()
        write_reply(reply, {"error": "lone \udc80", "results": document["results"]})
        self.assertEqual(reply.getvalue(), '{"error":"lone \\udc80","results":[{"m":"caf\u00e9"},'
                                           '{"m":"bad \\ud800 \u00e9"}]}\n'.encode())

    def test_framed_subjects_must_all_be_objects(self):
        for elements, valid in [([], True), (['{"path":"a.ts"}', '{"path":"b.ts"}'], True),
                                (['{"path":"a.ts"}', '["b.ts"]'], False), (['"a.ts"'], False)]:
            with self.subTest(elements=elements):
                records = lazy_json.loads(('{"subjects":%s}' % framed(elements)).encode())["subjects"]
                if valid:
                    self.assertEqual([subject.path for subject in lazy_subjects(records)()],
                                     [json.loads(element)["path"] for element in elements])
                else:
                    with self.assertRaisesRegex(HostError, "no valid subjects"):
                        lazy_subjects(records)

    def test_the_collector_is_left_as_it_was(self):
        for enabled in [True, False]:
            with self.subTest(enabled=enabled):
                (gc.enable if enabled else gc.disable)()
                try:
                    for text in [b'{"files":[\n{"path":"a"}\n]}', b'{"files":[\n{"path":"a"}']:
                        try:
                            lazy_json.loads(text)
                        except ValueError:
                            pass
                        self.assertEqual(gc.isenabled(), enabled)
                finally:
                    gc.enable()

    def test_a_request_is_read_through_a_widened_pipe(self):
        # Megabytes pass in rounds of 64 KiB otherwise, a wake-up of quorv
        # and the host each round.
        reading, writing = os.pipe()
        saved = os.dup(0)
        try:
            os.dup2(reading, 0)
            os.write(writing, b'{"payload":{"subjects":[\n{"path":"a.ts"}\n]},"protocol":1}\n')
            os.close(writing)
            request = read_request()
            self.assertEqual((request["protocol"], request["payload"]["subjects"][0]), (1, {"path": "a.ts"}))
            self.assertEqual(fcntl.fcntl(0, fcntl.F_GETPIPE_SZ), self._widest_pipe())
        finally:
            os.dup2(saved, 0)
            os.close(saved)
            os.close(reading)

    @staticmethod
    def _widest_pipe():
        """What this system grants a pipe asked for 1 MiB."""
        reading, writing = os.pipe()
        try:
            try:
                fcntl.fcntl(writing, fcntl.F_SETPIPE_SZ, 1 << 20)
            except OSError:
                pass
            return fcntl.fcntl(writing, fcntl.F_GETPIPE_SZ)
        finally:
            os.close(reading)
            os.close(writing)

    def test_an_unclosed_framed_array_is_refused(self):
        with self.assertRaises(ValueError):
            lazy_json.loads(b'{"files":[\n{"path":"a"}')


if __name__ == "__main__":
    unittest.main()
