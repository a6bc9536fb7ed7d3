"""The APPS and PRGM menus: they list the applications in flash and the
programs in RAM, start the chosen one as the README's conventions say
(an application on its page in bank A, a RAM program copied to progStart
with the variable data moved out of its way and back), and come back to the
home screen with the typed text kept. The examples the build makes run
here as a user would run them."""

import unittest

import qwexample
from test_boot import CHAR_CURSOR, Screen
from test_link import K3Model, GiltModel, LinkFixture, REAL_PI, h
from test_qwfw import built

KEY_APPS, KEY_PRGM, KEY_ENTER, KEY_DOWN, KEY_CLEAR = 0x1040, 0x0840, 0x0201, 0x0101, 0x0240
KEY_1, KEY_2, KEY_5, KEY_7 = 0x1002, 0x0802, 0x0804, 0x1008
PAGE = 0x4000


def app_image(name, code):
    """A one-page application: its header (name, one page, program field), then code."""
    header = h("80 0F 00 00 00 00") + bytes([0x80, 0x40 | len(name)]) + name + h("80 81 01 80 7F 00 00 00 00")
    return header + code


# ld (8A80h),a ; ld (8A81h),hl ; ret: the page and the entry it was started with
RECORDER = h("32 80 8A 22 81 8A C9")


class Launch(LinkFixture):
    def setUp(self):
        super().setUp()
        self.screen = Screen(self.image, self.labels)

    def text(self, line):
        return self.screen.line(self.m.lcd, line)

    def page_of(self, index):
        return self.APP_FIRST_PAGE + (index if self.k3 else -index)

    def install(self, index, image):
        page = self.page_of(index)
        self.m.flash[page * PAGE:page * PAGE + len(image)] = image
        return page

    def press(self, *keys):
        for key in keys:
            self.assertTrue(self.m.press(key), f"key {key:04X} was not read")

    def at_home(self):
        self.assertTrue(self.m.run_until(lambda: self.m.halted and self.m.pc == self.labels["idle_halt"]))
        self.assertEqual(self.m.rd(self.labels["launchKind"]), 0)
        self.assertEqual(self.m.ports[6], 0, "bank A shows page 0 again")
        self.assertTrue(self.text(0).startswith("QW-K"))

    def store_direct(self, type_byte, name, data):
        """Enters a variable the way a transfer does, without the transfer."""
        m, labels = self.m, self.labels
        for i, b in enumerate(self.header(type_byte, name, len(data))):
            m.wr(labels["linkVarHeader"] + i, b)
        self.call("var_prepare")
        self.finish_call()
        self.assertEqual(m.a, 0, "it fits")
        end = m.rd16(labels["userMemEnd"])
        for i, b in enumerate(data):
            m.wr(end + i, b)
        self.call("var_store")
        self.finish_call()

    # ---------------------------------------------------------------- APPS
    def test_apps_lists_the_applications_and_starts_the_chosen_one(self):
        self.install(0, app_image(b"FIRST", RECORDER))
        second = self.install(1, app_image(b"SECOND", RECORDER))
        self.install(2, b"\x00" + app_image(b"GONE", RECORDER)[1:])    # replaced: not offered
        self.install(3, app_image(b"BEHIND", RECORDER))
        self.press(KEY_7, KEY_APPS)
        self.assertEqual(self.text(3).rstrip(), "APPS")
        self.assertTrue(self.screen.cell(self.m.lcd, 3, 0)[1], "the title in inverse")
        self.assertEqual([self.text(n).rstrip() for n in (4, 5, 6, 7)], [">1:FIRST", " 2:SECOND", " 3:BEHIND", ""])
        self.press(KEY_DOWN)
        self.assertEqual(self.text(5).rstrip(), ">2:SECOND")
        self.press(KEY_ENTER)
        self.at_home()
        entry = PAGE + len(app_image(b"SECOND", b""))
        self.assertEqual((self.m.rd(0x8A80), self.m.rd16(0x8A81)), (second, entry))
        self.assertEqual(self.text(3)[0], "7", "the typed text is back")

    def test_the_example_application_runs_and_returns_on_clear(self):
        found = built("hello_app")
        if not found:
            self.skipTest("the examples have not been built")
        code, labels = found
        page = self.install(0, qwexample.padded_image(code))
        self.press(KEY_APPS)
        self.assertEqual(self.text(4).rstrip(), ">1:HELLOAPP")
        self.m.press(KEY_1, steps=0)
        start = labels["start"]
        self.assertTrue(self.m.run_until(lambda: self.m.pc == start, limit=200_000))
        self.assertEqual((self.m.ports[6], self.m.a), (page, page), "its page in bank A and in A")
        self.assertEqual((self.m.iy, self.m.iff), (self.labels["sysFlags"], True))
        self.assertTrue(self.m.run_until(lambda: self.m.halted, limit=200_000))
        self.assertEqual(self.text(0).rstrip(), "HELLO APP")
        self.press(KEY_5, KEY_5)
        self.assertEqual(self.text(4).rstrip(), "Keys  00002")
        self.press(KEY_CLEAR)
        self.at_home()

    # ---------------------------------------------------------------- PRGM
    def test_the_example_program_runs_at_progstart_and_the_memory_comes_back(self):
        found = built("hello_prgm")
        if not found:
            self.skipTest("the examples have not been built")
        code, _ = found
        data = bytes([(len(code) + 2) & 0xFF, (len(code) + 2) >> 8]) + h("BB 6D") + code
        self.send_named(0x00, b"A", REAL_PI)
        self.send_named(0x06, b"HELLO", data)
        before = self.walk_variables()
        user_mem, end = self.labels["userMem"], self.m.rd16(self.labels["userMemEnd"])
        memory = self.ram(user_mem, end - user_mem)
        self.press(KEY_PRGM)
        self.assertEqual([self.text(n).rstrip() for n in (3, 4, 5)], ["PRGM", ">1:HELLO", ""])
        self.m.press(KEY_ENTER, steps=0)
        start = self.labels["progStart"]
        self.assertTrue(self.m.run_until(lambda: self.m.pc == start, limit=200_000))
        m = self.m
        self.assertEqual(((m.h << 8) | m.l, (m.b << 8) | m.c), (start, len(code)), "HL and BC on entry")
        self.assertEqual(self.ram(start, len(code)), code)
        self.assertEqual([e[2] for e in self.walk_variables()], [e[2] + len(code) for e in before],
                         "the data moved up by the program's size, the table followed")
        self.assertEqual(self.ram(start + len(code), len(memory)), memory)
        self.assertTrue(self.m.run_until(lambda: self.m.halted, limit=200_000))
        self.assertEqual(self.text(0).rstrip(), "HELLO PROGRAM")
        self.assertEqual(self.text(2).rstrip(), f"Runs at  {start:05d}")
        self.assertEqual(self.text(3).rstrip(), f"Bytes    {len(code):05d}")
        self.press(KEY_5)
        self.at_home()
        self.assertEqual(self.walk_variables(), before)
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), end)
        self.assertEqual(self.ram(user_mem, len(memory)), memory)

    def test_keys_from_the_link_start_a_program_after_their_answer(self):
        found = built("hello_prgm")
        if not found:
            self.skipTest("the examples have not been built")
        code, _ = found
        self.send_named(0x05, b"HELLO", bytes([(len(code) + 2) & 0xFF, (len(code) + 2) >> 8]) + h("BB 6D") + code)
        for number in (0x2D, 0x05):                   # PRGM, Enter
            key = bytes([self.PC_ACK[0], 0x87, number, 0x00])
            self.assertEqual(self.exchange(key, 4), self.ACK, "answered before the program runs")
        self.assertTrue(self.m.run_until(lambda: self.m.halted, limit=200_000))
        self.assertEqual(self.text(0).rstrip(), "HELLO PROGRAM")
        self.press(KEY_5)
        self.at_home()

    def test_what_cannot_run_is_said_and_changes_nothing(self):
        self.send_named(0x05, b"BASIC", h("02 00 DE 2A"))
        self.press(KEY_PRGM, KEY_ENTER)
        self.at_home()
        self.assertEqual(self.text(3).rstrip(), "ERR:INVALID")
        # an assembly program larger than the memory left beside it
        free = self.m.rd16(self.labels["vatBottomPtr"]) - self.m.rd16(self.labels["userMemEnd"])
        size = free // 2
        self.store_direct(0x06, b"BIG", bytes([size & 0xFF, size >> 8]) + h("BB 6D") + bytes(size - 2))
        before, end = self.walk_variables(), self.m.rd16(self.labels["userMemEnd"])
        self.press(KEY_PRGM, KEY_2)
        self.at_home()
        self.assertEqual(self.text(4).rstrip(), "ERR:MEMORY")
        self.assertEqual((self.walk_variables(), self.m.rd16(self.labels["userMemEnd"])), (before, end))

    def test_an_empty_menu_says_so_and_clear_closes_it(self):
        self.press(KEY_PRGM)
        self.assertEqual(self.text(4).rstrip(), "  (none)")
        self.press(KEY_ENTER, KEY_1, KEY_APPS)
        self.assertEqual([self.text(n).rstrip() for n in (3, 4)], ["APPS", "  (none)"])
        self.press(KEY_CLEAR)
        self.at_home()
        self.assertEqual(self.text(3).replace(chr(CHAR_CURSOR), " ").strip(), "", "the text area is back")


class LaunchGiltEdition(GiltModel, Launch):
    pass


class LaunchK3(K3Model, Launch):
    pass


if __name__ == "__main__":
    unittest.main()
