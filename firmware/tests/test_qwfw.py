"""Tests of the firmware build tools: the checks must catch the faults they
are there for, and the formats must match what the workbench's loaders read."""

import os
import unittest

import qwexample
import qwfw
import z80decode

WORK = os.environ.get("QW_FIRMWARE_WORK", "")


def built(key):
    """(image, labels) of what the build assembled (a firmware by its model key,
    an example by its source's stem), or None outside the build."""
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


class Examples(unittest.TestCase):
    """The example files are in the forms the workbench's loaders read."""

    def test_the_header_length_is_set_and_two_residues_avoided(self):
        for length, padded in ((154, 154), (55, 56), (64 + 55, 64 + 56), (128 + 61, 128 + 62), (61, 62), (60, 60)):
            with self.subTest(length=length):
                image = qwexample.padded_image(bytes([0x80, 0x0F]) + bytes(length - 2))
                self.assertEqual(len(image), padded)
                self.assertEqual(int.from_bytes(image[2:6], "big"), padded - 6)
        with self.assertRaises(qwexample.ExampleError):
            qwexample.padded_image(bytes([0xF3]) + bytes(20))

    def test_a_variable_file_holds_its_entry_and_the_sum(self):
        data = bytes([3, 0, 0xBB, 0x6D, 0xC9])
        k5 = qwexample.variable_file(False, 6, "HELLO", data, "Assembly program HELLO")
        self.assertEqual(k5[:11], b"**QWK5F*\x1a\x0a\x00")
        self.assertEqual(k5[11:33], b"Assembly program HELLO")
        self.assertEqual(k5[53:55], bytes([22, 0]))                  # 17 + 5
        entry = k5[55:-2]
        self.assertEqual(entry, bytes([13, 0, 5, 0, 6]) + b"HELLO\0\0\0" + bytes([0, 0, 5, 0]) + data)
        self.assertEqual(int.from_bytes(k5[-2:], "little"), sum(entry))
        k3 = qwexample.variable_file(True, 6, "HELLO", data, "x")
        self.assertEqual(k3[:8], b"**QWK3**")
        self.assertEqual(k3[55:-2], bytes([11, 0, 5, 0, 6]) + b"HELLO\0\0\0" + bytes([5, 0]) + data)

    def test_the_flash_file_header(self):
        date = qwexample.datetime.date(2002, 3, 3)
        f = qwexample.flash_file("HELLOAPP", date, 0x74, b":00000001FF\r\n")
        self.assertEqual(f[:17], b"**QWFL**" + bytes([0, 0, 1, 0x88, 3, 3, 0x14, 0xD2, 8]))
        self.assertEqual(f[17:26], b"HELLOAPP\0")
        self.assertEqual(f[48:50], bytes([0x74, 0x24]))
        self.assertEqual(int.from_bytes(f[74:78], "little"), 13)
        self.assertEqual(f[78:], b":00000001FF\r\n")

    def test_listing_lines_follow_includes(self):
        listing = "\n".join([
            "# File /x/app.asm", "0000\t\t\t; a comment", "0000\t\t\t    include 'api.asm'",
            "0000\t\t\tfw: equ 0060h", "# End of file api.asm", "0000\t\t\t    org 4000h",
            "4000 80 0f\t\t    db 80h, 0Fh", "4002 ..\t\t\t    db \"NAME\"", "4006\t\t\tstart:",
            "4006 c9\t\t\t    ret", "# End of file /x/app.asm", ""])
        names, lines = qwexample.listing_lines(listing)
        self.assertEqual(names, ["app.asm", "api.asm"])
        self.assertEqual(lines, [(0, 4, 0x4000), (0, 5, 0x4002), (0, 7, 0x4006)])

    def test_debug_records_read_as_the_module_loader_reads_them(self):
        image = bytes(range(256)) + bytes(10)
        named = [(0x4006, "start"), (0x4100, "message")]
        sld = qwexample.sld_bytes(image, 0x4000, ["app.asm"], [(0, 7, 0x4006)], named)
        # the loader's walk: tag, body; every tag here is one it reads without asking
        at, code, symbols, seen = 0, b"", [], []
        u16 = lambda: int.from_bytes(sld[at:at + 2], "little")
        while at < len(sld):
            tag = sld[at]
            at += 1
            seen.append(tag)
            if tag == 0xF0:
                count, size = u16(), int.from_bytes(sld[at + 2:at + 6], "little")
                at += 6
            elif tag == 0xF1:
                self.assertEqual(sld[at:at + size].split(b"\0")[:count], [b"app.asm"])
                at += size
            elif tag in (0xF2, 0xFA):
                at += 6
            elif tag == 0xE3:
                n = u16()
                self.assertEqual(sld[at + 2:at + 2 + 7 * n], bytes([0, 7, 0, 6, 0x40, 0, 0]))
                at += 2 + 7 * n
            elif tag == 0xEB:
                n = u16()
                at += 2
                for _ in range(n):
                    value = int.from_bytes(sld[at + 2:at + 4], "little")
                    end = sld.index(0, at + 8)
                    symbols.append((value, sld[at + 8:end].decode()))
                    at = end + 1
            elif tag == 0xE0:
                length, address = u16(), int.from_bytes(sld[at + 2:at + 6], "little")
                self.assertEqual(address, 0x4000 + len(code))
                code += sld[at + 6:at + 6 + length]
                at += 6 + length
            else:
                self.fail(f"tag {tag:02X}")
        self.assertEqual(seen, [0xF0, 0xF1, 0xF2, 0xE3, 0xFA, 0xEB, 0xE0, 0xE0])
        self.assertEqual((code, symbols), (image, named))


@unittest.skipUnless(built("QWK5Plus"), "the firmware has not been built")
class BuiltFirmware(unittest.TestCase):
    def setUp(self):
        self.image, self.labels = built("QWK5Plus")

    def check(self, image=None, labels=None, hex_text=None, inc=None, api=None):
        image = self.image if image is None else image
        labels = self.labels if labels is None else labels
        hex_text = qwfw.image_to_hex(image) if hex_text is None else hex_text
        inc = qwfw.make_inc(labels, "t", "t") if inc is None else inc
        api = qwfw.make_api(labels, "t") if api is None else api
        return qwfw.check_all(image, labels, hex_text, inc, api)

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

    def test_a_moved_table_entry_is_caught(self):
        labels = dict(self.labels, fw_key_wait=self.labels["fw_key_wait"] + 3)
        self.assertTrue(any("fw_key_wait is not at 006Fh" in p for p in self.check(labels=labels)))
        image = bytearray(self.image)
        image[qwfw.FW_TABLE_START + 3] = 0xCD               # fw_put_string: CALL, not JP
        self.assertTrue(any("fw_put_string is not a JP" in p for p in self.check(image)))

    def test_a_stale_interface_file_is_caught(self):
        api = qwfw.make_api(dict(self.labels, progStart=0x9D01), "t")
        self.assertTrue(any("interface file" in p for p in self.check(api=api)))
        self.assertTrue(any("interface" in p for p in self.check(api=api.replace(": equ", " equ", 1))))

    def test_both_models_call_the_same_addresses(self):
        k3_image, k3_labels = built("QWK3")
        self.assertEqual(qwfw.read_api(qwfw.make_api(k3_labels, "t")),
                         qwfw.read_api(qwfw.make_api(self.labels, "t")))

    def test_stale_include_file_is_caught(self):
        inc = qwfw.make_inc(dict(self.labels, boot=0x1234), "t", "t")
        self.assertTrue(any("include symbols" in p for p in self.check(inc=inc)))


if __name__ == "__main__":
    unittest.main()
