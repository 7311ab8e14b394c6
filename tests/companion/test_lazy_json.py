"""Reading quorv's framed documents: the `files` elements one a line, each
decoded only when read."""

import json
import unittest

from quorv._hosting import lazy_json


def framed(elements):
    """The array as quorv writes it: a line feed before every element and
    before the closing bracket."""
    return "[" + ",".join("\n" + element for element in elements) + "\n]"


class LazyJsonTest(unittest.TestCase):
    def test_framed_arrays_read_like_the_plain_document(self):
        files = [{"path": "a.ts", "source": "x\ny"}, {"path": "b.ts", "calls": [1, [2]]}]
        texts = [json.dumps(file, separators=(",", ":")) for file in files]
        cases = [
            ('{"payload":{"facts":{"analyzer":"typescript","files":%s,"schema_version":"web-facts-v1"},"target":"web"}}'
             % framed(texts), {"payload": {"facts": {"analyzer": "typescript", "files": files,
                                                     "schema_version": "web-facts-v1"}, "target": "web"}}),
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

    def test_an_unclosed_framed_array_is_refused(self):
        with self.assertRaises(ValueError):
            lazy_json.loads(b'{"files":[\n{"path":"a"}')


if __name__ == "__main__":
    unittest.main()
