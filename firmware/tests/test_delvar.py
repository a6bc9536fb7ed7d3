"""The QW-K3 firmware deletes a variable from keys: the catalog, the VARS
menus and a "DelVar" line on the home screen, pressed as KEY packets from the
computer's side on the stand-in machine, and checked in the variable table and
on the screen."""

import re
import unittest

import linkhost
import minimachine
import test_link
from test_boot import Screen
from test_qwfw import built

# Key numbers of KEY packets, by the names the computer's key strings use.
KEYS = {"_quit": 0x40, "_clear": 0x09, "_cat": 0x3E, "_vars": 0x35, "_down": 0x04, "_up": 0x03,
        "_enter": 0x05, "_theta": 0xCC, "+": 0x80}
KEYS.update({chr(ord("A") + i): 0x9A + i for i in range(26)})
KEYS.update({str(d): 0x8E + d for d in range(10)})
KEYS.update({f"_l{n}": 0xF2 + n for n in range(1, 7)})     # the built-in lists L1-L6

LIST, SMALL_1 = "\x85", "\x86"


def codes(keys):
    return [KEYS[name] for name in re.findall(r"_[a-z0-9]+|\S", keys)]


def packet(command, data):
    return bytes([0x07, command]) + len(data).to_bytes(2, "little") + data \
        + (sum(data) & 0xFFFF).to_bytes(2, "little")


class DelVar(unittest.TestCase):
    k3 = True                                   # for test_link.LinkBase.walk_variables
    ACK = bytes.fromhex("74 56 00 00")
    CTS = bytes.fromhex("74 09 00 00")

    def setUp(self):
        found = built("QWK3")
        if not found:
            self.skipTest("the firmware has not been built")
        self.image, self.labels = found
        self.m = minimachine.Machine(self.image)
        self.host = linkhost.LinkHost(self.m)
        halt = self.labels["idle_halt"]
        self.assertTrue(self.m.run_until(lambda: self.m.halted and self.m.pc == halt))
        self.screen = Screen(self.image, self.labels)
        self.variables = {}
        for type_byte, name, data in (
                (0x00, b"A", test_link.REAL_PI),                # real A
                (0x05, b"HELLO", bytes.fromhex("02 00 DE 2A")),  # program HELLO
                (0x01, b"\x5dABC", bytes.fromhex("01 00") + test_link.REAL_PI),  # list ABC
                (0x07, b"\x60\x02", bytes(6)),                  # picture Pic2
                (0x03, b"\x5e\x11", bytes.fromhex("01 00 41")),  # equation Y2
                (0x00, b"\x5bX", test_link.REAL_PI)):           # a real named theta X
            self.send(type_byte, name, data)
            self.variables[name] = type_byte

    def exchange(self, data, answer):
        self.assertEqual(self.host.send(data), len(data))
        return self.host.receive(answer)

    def send(self, type_byte, name, data):
        header = len(data).to_bytes(2, "little") + bytes([type_byte]) + name.ljust(8, b"\0")
        self.assertEqual(self.exchange(packet(0xC9, header), 8), self.ACK + self.CTS)
        self.exchange(bytes.fromhex("07 56 00 00"), 0)
        self.assertEqual(self.exchange(packet(0x15, data), 4), self.ACK)
        self.exchange(bytes.fromhex("07 92 00 00"), 0)

    def press(self, keys):
        for code in codes(keys):
            self.assertEqual(self.exchange(bytes([0x07, 0x87, code, 0]), 4), self.ACK, hex(code))

    def names(self):
        entries = test_link.LinkBase.walk_variables(self)
        return {name.rstrip(b"\0") if type_byte not in test_link.COUNTED_NAMES else name: type_byte
                for type_byte, name, *_ in entries}

    def lines(self):
        return [self.screen.line(self.m.lcd, line) for line in range(3, 8)]

    def delete(self, final):
        """What the computer presses to delete a variable."""
        for keys in ("_quit", "_clear", "_clear", "_cat D _down", final):
            self.press(keys)

    def expect_deleted(self, cases, left):
        """Each case, (the last key string, the name, the line as pasted),
        deletes that variable alone from `left` and answers "Done"."""
        for final, name, line in cases:
            with self.subTest(line):
                self.delete(final)
                del left[name]
                self.assertEqual(self.names(), left)
                shown = self.lines()
                self.assertEqual(shown[0].rstrip(" "), line)
                self.assertEqual(shown[1], " " * 12 + "Done")

    def test_each_kind_is_deleted_and_the_others_stay(self):
        cases = [
            ("_enter A_enter", b"A", "DelVar A"),
            ("_enter HELLO_enter", b"HELLO", "DelVar HELLO"),
            ("_enter _cat L _enter ABC_enter", b"\x5dABC", "DelVar " + LIST + "ABC"),
            ("_enter _vars_down_down_down_enter_down_enter_enter", b"\x60\x02", "DelVar Pic2"),
            ("_enter _vars_down_enter_down_enter_enter", b"\x5e\x11", "DelVar Y" + chr(ord(SMALL_1) + 1)),
            ("_enter _theta X_enter", b"\x5bX", "DelVar \x80X"),
        ]
        self.expect_deleted(cases, dict(self.variables))
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), self.labels["userMem"])

    def test_a_name_that_is_not_there_changes_nothing(self):
        before = self.names()
        variables = range(self.labels["userMem"], test_link.VAT_TOP + 1)    # data, free room, table
        memory = bytes(self.m.rd(a) for a in variables)
        for final in ("_enter NOPE_enter", "_enter _cat L _enter A_enter",
                      "_enter _vars_down_down_down_enter_enter_enter"):      # Pic1
            with self.subTest(final):
                self.delete(final)
                self.assertEqual(self.lines()[1].rstrip(" "), "ERR:UNDEFINED")
        self.assertEqual(self.names(), before)
        self.assertEqual(bytes(self.m.rd(a) for a in variables), memory)

    def test_the_vars_submenus_list_one_to_nine_then_zero(self):
        """Item d of a submenu is reached with d - 1 Downs, 0 with nine: each
        names the variable of that digit, and only it goes."""
        named = {}
        for type_byte, first, second in ((0x07, 0x60, 0x01), (0x07, 0x60, 0x00), (0x07, 0x60, 0x09),
                                         (0x03, 0x5E, 0x10), (0x03, 0x5E, 0x19), (0x03, 0x5E, 0x18),
                                         (0x04, 0xAA, 0x00), (0x04, 0xAA, 0x09),
                                         (0x08, 0x61, 0x01), (0x08, 0x61, 0x10), (0x08, 0x61, 0x09)):
            name = bytes([first, second])
            self.send(type_byte, name, bytes.fromhex("01 00 41"))
            named[name.rstrip(b"\0")] = type_byte            # as names() reads them
        nine = "_down" * 9
        cases = [   # the submenu's keys, the name going, the line as pasted
            ("_vars_down_down_down_enter" + nine, b"\x60", "DelVar Pic0"),
            ("_vars_down_down_down_enter" + "_down" * 8, b"\x60\x09", "DelVar Pic9"),
            ("_vars_down_enter" + nine, b"\x5e\x19", "DelVar Y" + chr(ord(SMALL_1) + 9)),
            ("_vars_down_enter" + "_down" * 8, b"\x5e\x18", "DelVar Y" + chr(ord(SMALL_1) + 8)),
            ("_vars_enter" + nine, b"\xaa\x09", "DelVar Str0"),
            ("_vars_enter", b"\xaa", "DelVar Str1"),
            ("_vars_down_down_enter" + nine, b"\x61\x10", "DelVar GDB0"),
            ("_vars_down_down_enter" + "_down" * 8, b"\x61\x09", "DelVar GDB9"),
        ]
        left = {**self.variables, **named}
        self.expect_deleted([("_enter " + menu + "_enter_enter", name, line) for menu, name, line in cases], left)
        for kept in (b"\x60\x01", b"\x5e\x10", b"\x61\x01"):      # Pic1, Y1, GDB1
            self.assertIn(kept, self.names())

    def test_the_tenth_item_shows_at_the_bottom_row(self):
        self.press("_quit _clear _vars _down _down _down _enter" + " _down" * 9)
        self.assertEqual(self.screen.line(self.m.lcd, 3).rstrip(" "), "PICTURE")
        self.assertEqual([line.rstrip(" ") for line in self.lines()[1:]],
                         [" Pic7", " Pic8", " Pic9", ">Pic0"])
        self.press("_down")                              # no wrap past the last item
        self.assertEqual(self.lines()[4].rstrip(" "), ">Pic0")

    def test_a_line_that_names_nothing_is_a_syntax_error(self):
        before = self.names()
        for final in ("_enter _enter", "_enter 1A_enter", "_enter AB+_enter",
                      "_enter _cat L _enter _enter"):
            with self.subTest(final):
                self.delete(final)
                self.assertEqual(self.lines()[1].rstrip(" "), "ERR:SYNTAX")
        self.assertEqual(self.names(), before)

    def test_the_catalog_jumps_by_letter_and_pastes_the_selected_command(self):
        self.press("_quit _clear _cat D")
        self.assertEqual(self.screen.line(self.m.lcd, 3).rstrip(" "), "CATALOG")
        self.assertEqual([line.rstrip(" ") for line in self.lines()[1:]],
                         [" ClrHome", ">Degree", " DelVar", " Disp"])
        self.press("_down _down _down _down")            # past the list marker, to Lbl
        self.assertEqual([line.rstrip(" ") for line in self.lines()[1:]],
                         [" DelVar", " Disp", " " + LIST, ">Lbl"])
        self.press("Z")                                  # nothing after Z: the last command
        self.assertEqual(self.lines()[4].rstrip(" "), ">Radian")
        self.press("_enter")
        self.assertEqual(self.lines()[0][:6], "Radian")
        # Enter on a line that is no command only moves on, as before
        self.press("_enter")
        self.assertEqual(self.m.rd(self.labels["cursorPos"]), 16)
        self.assertEqual(len(self.names()), len(self.variables))

    def test_clear_leaves_a_menu_and_the_typed_text_comes_back(self):
        self.press("_clear A B _vars _down")
        self.assertEqual(self.screen.line(self.m.lcd, 3).rstrip(" "), "VARS")
        self.press("_enter")                             # into the functions
        self.assertEqual(self.screen.line(self.m.lcd, 3).rstrip(" "), "FUNCTION")
        self.press("_quit")
        self.assertEqual(self.lines()[0][:2], "AB")
        self.assertEqual(self.m.rd16(self.labels["menuTable"]), 0)
        self.press("_enter")                             # AB is text: no answer line
        self.assertEqual(self.lines()[1].strip(), "")

    def test_a_built_in_list_and_the_users_list_of_its_spelling_are_told_apart(self):
        """The built-in list n (5Dh n) and a list of the user's named L and n
        (5Dh 'L' n) are two variables: the built-in list's key names the one,
        the list marker, L and n the other, and only that one goes."""
        lists = {}
        for n in range(1, 7):
            for name in (bytes([0x5D, n]), b"\x5dL" + str(n).encode()):
                self.send(0x01, name, bytes.fromhex("01 00") + test_link.REAL_PI)
                lists[name] = 0x01
        left = {**self.variables, **lists}
        for n in range(1, 7):
            cases = [(f"_enter _l{n}_enter", bytes([0x5D, n]), "DelVar L" + chr(ord(SMALL_1) + n - 1)),
                     (f"_enter _cat L _enter L{n}_enter", b"\x5dL" + str(n).encode(), f"DelVar {LIST}L{n}")]
            if n % 2 == 0:
                cases.reverse()
            self.expect_deleted(cases, left)

    def test_a_built_in_list_key_names_no_list_of_the_users(self):
        self.send(0x01, b"\x5dL1", bytes.fromhex("01 00") + test_link.REAL_PI)
        before = self.names()
        self.delete("_enter _l1_enter")
        self.assertEqual(self.lines()[1].rstrip(" "), "ERR:UNDEFINED")
        self.assertEqual(self.names(), before)
        # Without a list of the user's of that name, the marker, L and the
        # digit still name the built-in list, as a user may type it.
        self.send(0x01, b"\x5d\x03", bytes.fromhex("01 00") + test_link.REAL_PI)
        self.delete("_enter _cat L _enter L3_enter")
        self.assertEqual(self.names(), before)

    def test_second_and_a_digit_on_the_keypad_paste_the_built_in_list(self):
        self.press("_quit _clear")
        for n, key in ((1, 0x1002), (4, 0x1004), (6, 0x0404)):
            self.assertTrue(self.m.press(0x4020))       # 2nd
            self.assertTrue(self.m.press(key))
        self.assertEqual(self.lines()[0].rstrip(" "),
                         "".join("L" + chr(ord(SMALL_1) + n - 1) for n in (1, 4, 6)))

    def test_the_keypad_vars_key_opens_the_menu_too(self):
        self.assertTrue(self.m.press(0x0440))
        self.assertEqual(self.screen.line(self.m.lcd, 3).rstrip(" "), "VARS")
        self.assertTrue(self.m.press(0x0101))           # Down
        self.assertEqual(self.lines()[2].rstrip(" "), ">Function...")
        self.assertTrue(self.m.press(0x0240))           # Clear
        self.assertEqual(self.m.rd16(self.labels["menuTable"]), 0)


if __name__ == "__main__":
    unittest.main()
