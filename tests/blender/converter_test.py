"""The add-on's side of the converter, without Blender: the command line it builds for each
choice, the dictionaries it finds beside a level, and the converter's lines it reads back.
Run: python3 tests/blender/converter_test.py"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "blender",
                                "io_import_vantris"))
import converter as cli  # noqa: E402

ALL_SWITCHES = frozenset({"--unlit", "--scale", "--no-textures"})


class ArgumentsTest(unittest.TestCase):
    def test_each_choice_gives_its_switches(self):
        base = ["cli", "--messages", "json", "-o", "out.glb", "--embed-textures"]
        cases = [
            ("the defaults", {}, []),
            ("a dictionary", dict(dictionaries=["a.txd"]), ["--textures", "a.txd"]),
            ("two dictionaries, in order", dict(dictionaries=["a.txd", "B.TDX"]),
             ["--textures", "a.txd", "--textures", "B.TDX"]),
            ("none, with a converter that finds one by itself", dict(switches=ALL_SWITCHES), ["--no-textures"]),
            ("plain", dict(reading="PLAIN"), ["--layout", "plain"]),
            ("normals", dict(reading="NORMALS"), ["--layout", "normals"]),
            ("extra-uv", dict(reading="EXTRA_UV"), ["--layout", "extra-uv"]),
            ("both", dict(reading="BOTH"), ["--layout", "both"]),
            ("classic", dict(reading="CLASSIC"), ["--classic"]),
            ("shadeless", dict(unlit=True, switches=ALL_SWITCHES), ["--no-textures", "--unlit"]),
            ("a scale", dict(scale=0.0254, switches=ALL_SWITCHES), ["--no-textures", "--scale", "0.0254"]),
            ("a scale of one asks for nothing", dict(scale=1.0), []),
        ]
        for why, options, expected in cases:
            dictionaries = options.pop("dictionaries", [])
            arguments = cli.conversion_arguments("cli", "-park.bsp", "out.glb", dictionaries, **options)
            self.assertEqual(arguments, base + expected + ["--", "-park.bsp"], why)

    def test_a_switch_the_converter_lacks_is_refused_by_name(self):
        for options, switch in ((dict(unlit=True), "--unlit"), (dict(scale=2.0), "--scale")):
            with self.assertRaisesRegex(cli.ConverterError, f"no {switch} switch"):
                cli.conversion_arguments("cli", "park.bsp", "out.glb", [], switches=frozenset(), **options)


class DictionariesBesideTest(unittest.TestCase):
    def test_the_level_s_own_name_in_any_case(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("Park.BSP", "park.TXD", "PARK.tdx", "park2.txd", "other.txd", "park.txd.bak"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "park.Txd"))  # a folder is no dictionary
            found = [os.path.basename(path) for path in cli.dictionaries_beside(os.path.join(folder, "Park.BSP"))]
            self.assertEqual(found, ["PARK.tdx", "park.TXD"])

    def test_is_dictionary(self):
        for name, expected in (("a.txd", True), ("a.TDX", True), ("a.bsp", False), ("txd", False)):
            self.assertEqual(cli.is_dictionary(name), expected, name)


class ConversionTest(unittest.TestCase):
    def run_script(self, script):
        conversion = cli.Conversion([sys.executable, "-c", script])
        conversion.wait()
        return conversion

    def test_lines_that_are_no_json_object_become_errors(self):
        conversion = self.run_script(
            "import sys\n"
            "print('{\"type\":\"warning\",\"message\":\"w\"}')\n"
            "print('not json')\n"
            "print('[1, 2]')\n"
            "print()\n"
            "sys.stdout.buffer.write(b'{\"type\":\"error\",\"message\":\"bad \\xff byte\"}\\n')\n"
            "print('usage text', file=sys.stderr)\n"
            "sys.exit(2)\n")
        self.assertEqual(conversion.messages(), [
            {"type": "warning", "message": "w"},
            {"type": "error", "message": "not json"},
            {"type": "error", "message": "[1, 2]"},
            {"type": "error", "message": "bad \ufffd byte"},
        ])
        self.assertEqual(conversion.text, ["usage text"])
        self.assertEqual(conversion.status(), 2)

    def test_stop_ends_a_run_that_does_not_end(self):
        conversion = cli.Conversion([sys.executable, "-c", "import time; time.sleep(120)"])
        conversion.stop()
        self.assertTrue(conversion.finished())

    def test_a_converter_that_cannot_start_is_said_so(self):
        with self.assertRaisesRegex(cli.ConverterError, "does not run"):
            cli.Conversion([os.path.join(tempfile.gettempdir(), "no-such-vantris-cli")])


class FindConverterTest(unittest.TestCase):
    def test_preferences_then_beside_then_path(self):
        with tempfile.TemporaryDirectory() as folder:
            with self.assertRaisesRegex(cli.ConverterError, "does not exist"):
                cli.find_converter(os.path.join(folder, "missing"), folder)
            bundled = os.path.join(folder, cli.CONVERTER_NAME)
            with open(bundled, "w") as file:
                file.write("#!/bin/sh\n")
            os.chmod(bundled, 0o644)  # as Blender unpacks it from the zip
            self.assertEqual(cli.find_converter("", folder), bundled)
            if os.name == "posix":
                self.assertTrue(os.access(bundled, os.X_OK), "the bundled converter was not made executable")
            self.assertEqual(cli.find_converter(bundled, "/nowhere"), bundled)


if __name__ == "__main__":
    unittest.main()
