"""Tests of the firmware build tools: the checks must catch the faults they
are there for, and the formats must match what the workbench's loaders read."""

import os
import unittest

import qwfw
import z80decode

WORK = os.environ.get("QW_FIRMWARE_WORK", "")


def built(key):
    """(image, labels) of a firmware the build made, or None outside the build."""
    stem = os.path.join(WORK, key)
    if not WORK or not os.path.exists(stem + ".bin"):
        return None
    with open(stem + ".bin", "rb") as f:
        return bytearray(f.read()), qwfw.read_labels(stem + ".lbl")


class DecoderTable(unittest.TestCase):
    def test_page_sizes_are_those_of_the_documented_set(self):
        self.assertEqual(len(z80decode.CB_VALID), 248)
        self.assertEqual(len(z80decode.ED_LENGTHS), 58)
        self.assertEqual(len(z80decode.INDEX_LENGTHS), 40)
        self.assertEqual(len(z80decode.INDEX_BIT_OPS), 31)

    def test_undocumented_forms_are_refused(self):
        for code in ([0xDD, 0x00], [0xFD, 0x00], [0xED, 0x00], [0xED, 0x70],
                     [0xCB, 0x30], [0xDD, 0xCB, 0x05, 0x36], [0xDD, 0x7C],   # LD A,IXH
                     [0xFD, 0x65], [0xED, 0x4C], [0xED, 0x71], [0xFD, 0xCB, 0x00, 0x47]):
            with self.subTest(code=bytes(code).hex()):
                with self.assertRaises(z80decode.Undocumented):
                    z80decode.instruction_length(code + [0, 0, 0], 0)

    def test_lengths(self):
        cases = [([0x00], 1), ([0x3E, 5], 2), ([0x18, 0xFE], 2), ([0xCD, 0, 0], 3),
                 ([0xED, 0x43, 0, 0], 4), ([0xED, 0xB0], 2), ([0xFD, 0x7E, 0x33], 3),
                 ([0xDD, 0x36, 1, 2], 4), ([0xFD, 0xCB, 5, 0x46], 4), ([0xDD, 0xE9], 2),
                 ([0xDD, 0x21, 0x34, 0x12], 4), ([0xCB, 0xFF], 2)]
        for code, length in cases:
            with self.subTest(code=bytes(code).hex()):
                self.assertEqual(z80decode.instruction_length(code + [0, 0], 0), length)

    def test_sweep_reports_an_instruction_across_the_end(self):
        self.assertEqual(z80decode.sweep(bytes([0x00, 0x21, 0x00]), 0, 2)[0][0], 1)
        self.assertEqual(z80decode.sweep(bytes([0x00, 0xC9]), 0, 2), [])


class HexForm(unittest.TestCase):
    def test_records_read_as_the_loaders_expect(self):
        self.assertEqual(qwfw.page_record(5), ":020000020005F7")
        self.assertEqual(qwfw.hex_record(0x4000, 0, [0xFF] * 32), ":20400000" + "F" * 64 + "C0")

    def test_round_trip_and_page_windows(self):
        image = bytes(range(256)) * 80            # 20 KB: pages 0 and 1
        text = qwfw.image_to_hex(image)
        self.assertTrue(text.startswith(b":020000020000FC\r\n"))
        self.assertIn(b"\r\n:020000020001FB\r\n:20400000", text)
        self.assertTrue(text.endswith(b":00000001FF\r\n"))
        memory = qwfw.parse_hex(text)
        self.assertEqual(bytes(memory[i] for i in range(len(image))), image)

    def test_faults_are_reported(self):
        good = qwfw.image_to_hex(bytes(range(64)))
        faults = {
            "checksum": good.replace(b"0000FC", b"0000FD", 1),
            "LF line ends": good.replace(b"\r\n", b"\n"),
            "no end record": good.replace(b":00000001FF\r\n", b""),
            "lower case": good.replace(b"FC", b"fc", 1),
            "data before page": good.split(b"\r\n", 1)[1],
            "record type 3": good.replace(b":00000001FF", b":00000003FD"),
            "page 0 window": qwfw.image_to_hex(bytes(64)).replace(
                b":20000000" + b"00" * 32 + b"E0", b":20400000" + b"00" * 32 + b"A0"),
        }
        for name, text in faults.items():
            with self.subTest(fault=name):
                with self.assertRaises(qwfw.CheckError):
                    qwfw.parse_hex(text)


class AppHeader(unittest.TestCase):
    def test_the_loaders_walk(self):
        data = bytes.fromhex("800F0000002080454142434445808103807F00000000") + bytes(120)
        self.assertEqual(qwfw.parse_app_header(data), (True, "ABCDE", 3))

    def test_an_image_starting_with_di_is_no_application(self):
        self.assertFalse(qwfw.parse_app_header(bytes([0xF3, 0xC3, 0x40, 0x00]) + bytes(124))[0])


class IncludeFile(unittest.TestCase):
    def section(self, *lines):
        return "\n".join(["x equ 1", qwfw.SECTION_START, *lines, qwfw.SECTION_END, "y equ 2", ""])

    def test_lines_read_as_the_debugger_reads_them(self):
        text = self.section("_Name1 equ 450Ah ;a comment", ";_Skip equ 1", "Empty equ ;x",
                            "NoValue equ zz", "Hex EQU 0x10", "__under equ 0FE66h", "plain line")
        self.assertEqual(qwfw.read_inc_symbols(text),
                         {"Name1": 0x450A, "Hex": 0x10, "_under": 0xFE66})

    def test_written_file_reads_back_to_the_exported_labels(self):
        labels = {"boot": 0x53, "_hidden": 0x60, "OP1": 0x8478, "PORT_LCD": 0x10,
                  "RAM_START": 0x8000, "tickCount": 0x8000}
        text = qwfw.make_inc(labels, "title", "x.lbl")
        symbols = qwfw.read_inc_symbols(text)
        self.assertEqual(symbols, {"boot": 0x53, "_hidden": 0x60, "OP1": 0x8478,
                                   "RAM_START": 0x8000, "tickCount": 0x8000})
        self.assertIn("\nPORT_LCD equ 0010h\n", text.split(qwfw.SECTION_START)[0])
        # one value, two names: the variable's name comes last and wins in the debugger
        section = text.split(qwfw.SECTION_START)[1]
        self.assertLess(section.index("RAM_START"), section.index("tickCount"))

    def test_section_must_be_there_once(self):
        with self.assertRaises(qwfw.CheckError):
            qwfw.read_inc_symbols("a equ 1\n")
        with self.assertRaises(qwfw.CheckError):
            qwfw.read_inc_symbols(self.section("a equ 1") + self.section("b equ 2"))


@unittest.skipUnless(built("QWK5Plus"), "the firmware has not been built")
class BuiltFirmware(unittest.TestCase):
    def setUp(self):
        self.image, self.labels = built("QWK5Plus")

    def check(self, image=None, labels=None, hex_text=None, inc=None):
        image = self.image if image is None else image
        labels = self.labels if labels is None else labels
        hex_text = qwfw.image_to_hex(image) if hex_text is None else hex_text
        inc = qwfw.make_inc(labels, "t", "t") if inc is None else inc
        return qwfw.check_all(image, labels, hex_text, inc)

    def test_the_built_image_passes(self):
        for key in ("QWK5Plus", "QWK3"):
            image, labels = built(key)
            self.assertEqual(self.check(image, labels), [], key)

    def test_an_undocumented_opcode_in_the_code_is_caught(self):
        image = bytearray(self.image)
        at = self.labels["boot"]
        image[at:at + 2] = bytes([0xDD, 0x7C])
        self.assertTrue(any("undocumented" in p for p in self.check(image)))

    def test_a_missing_keypad_poll_read_is_caught(self):
        image = bytearray(self.image)
        image[self.labels["keypad_poll_read"] + 2] = 0x34
        self.assertTrue(any("keypad-poll" in p for p in self.check(image)))

    def test_hex_that_differs_from_the_binary_is_caught(self):
        other = bytearray(self.image)
        other[-1] ^= 1
        self.assertTrue(any("exactly" in p for p in self.check(hex_text=qwfw.image_to_hex(other))))

    def test_a_symbol_the_debugger_would_cut_is_caught(self):
        labels = dict(self.labels, frequency=0x8100)
        self.assertTrue(any("equ" in p for p in self.check(labels=labels)))

    def test_stale_include_file_is_caught(self):
        inc = qwfw.make_inc(dict(self.labels, boot=0x1234), "t", "t")
        self.assertTrue(any("include symbols" in p for p in self.check(inc=inc)))


if __name__ == "__main__":
    unittest.main()
