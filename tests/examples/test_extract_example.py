#!/usr/bin/env python3
"""The extractor's cases: what it writes out of a header, and the headers it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

EXTRACTOR = Path(__file__).with_name("extract_example.py")


def extract(header_text):
    """Runs the extractor on a header of that text: (exit status, generated source, messages)."""
    with tempfile.TemporaryDirectory() as folder:
        header, source = Path(folder, "Thing.h"), Path(folder, "Thing.cpp")
        header.write_text(header_text, encoding="utf-8")
        run = subprocess.run([sys.executable, EXTRACTOR, header, "layer/Thing.h", source],
                             capture_output=True, text=True)
        generated = source.read_text(encoding="utf-8") if source.exists() else ""
        return run.returncode, generated, run.stderr


class ExtractExampleTest(unittest.TestCase):
    def test_examples_become_functions_at_their_header_lines(self):
        status, source, _ = extract("// Thing: a thing.\n"
                                    "//\n"
                                    "// Example: the first.\n"
                                    "//   #include <vector>\n"
                                    "//   Thing t;\n"
                                    "//     t.Grow();\n"
                                    "//\n"
                                    "// Example:\n"
                                    "//   Thing();\n"
                                    "// The end of the examples.\n"
                                    "#pragma once\n")
        self.assertEqual(status, 0)
        self.assertIn('#include "layer/Thing.h"\n', source)
        self.assertLess(source.index("#include <vector>"), source.index("void Example1()"))
        first = source[source.index("void Example1()"):source.index("void Example2()")]
        self.assertIn('#line 5 "', first)
        self.assertIn("    Thing t;\n", first)
        self.assertIn("      t.Grow();\n", first)
        second = source[source.index("void Example2()"):]
        self.assertIn('#line 9 "', second)
        self.assertIn("    Thing();\n", second)
        self.assertNotIn("The end", source)

    def test_a_header_without_an_example_gives_an_empty_source(self):
        for text in ("// Thing: a thing.\n#pragma once\n",
                     "// Steps:\n//   - one\n//   - two\n#pragma once\n"):
            with self.subTest(text=text):
                status, source, _ = extract(text)
                self.assertEqual(status, 0)
                self.assertNotIn("#include", source)
                self.assertNotIn("void", source)

    def test_refused_headers(self):
        cases = {
            "a marker without code": ("// Thing.\n// Example:\n// Thing t;\n#pragma once\n", ":2:"),
            "a marker at the end": ("// Thing.\n// Example:\n", ":2:"),
            "a marker after the opening comment":
                ("// Thing.\n#pragma once\n// Example:\n//   Thing t;\n", ":3:"),
        }
        for name, (text, line) in cases.items():
            with self.subTest(name):
                status, _, messages = extract(text)
                self.assertNotEqual(status, 0)
                self.assertIn(line, messages)

    def test_one_run_writes_several_headers_and_leaves_unchanged_sources_alone(self):
        with tempfile.TemporaryDirectory() as folder:
            names = ("One", "Two")
            headers = [Path(folder, f"{n}.h") for n in names]
            sources = [Path(folder, "out", f"{n}.cpp") for n in names]
            for header, name in zip(headers, names):
                header.write_text(f"// {name}.\n// Example:\n//   {name}();\n", encoding="utf-8")

            def run():
                arguments = []
                for header, source, name in zip(headers, sources, names):
                    arguments += [header, f"layer/{name}.h", source]
                subprocess.run([sys.executable, EXTRACTOR, *arguments], check=True)

            run()
            for source, name in zip(sources, names):
                self.assertIn(f"    {name}();\n", source.read_text(encoding="utf-8"))
            old = 1_000_000_000
            for source in sources:
                os.utime(source, (old, old))
            headers[1].write_text("// Two.\n// Example:\n//   Two(2);\n", encoding="utf-8")
            run()
            self.assertEqual(sources[0].stat().st_mtime, old)
            self.assertNotEqual(sources[1].stat().st_mtime, old)
            self.assertIn("    Two(2);\n", sources[1].read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
