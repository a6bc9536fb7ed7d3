"""Boots the built firmware on the stand-in machine and reads its screen."""

import unittest

import minimachine
from test_qwfw import built

CHAR_CURSOR = 0x83


class Screen:
    """Reads the 16x8 text cells back from the LCD picture with the image's own font."""

    def __init__(self, image, labels):
        base = labels["font_glyphs"]
        count = labels["FONT_COUNT"]
        self.glyphs = {}
        for i in range(count):
            rows = tuple(image[base + 8 * i: base + 8 * i + 8])
            self.glyphs.setdefault(rows, chr(0x20 + i))

    def cell(self, lcd, line, column):
        rows = []
        for y in range(line * 8, line * 8 + 8):
            value = 0
            for x in range(column * 6, column * 6 + 6):
                value = (value << 1) | lcd.dot(x, y)
            rows.append(value)
        rows = tuple(rows)
        if rows in self.glyphs:
            return self.glyphs[rows], False
        inverted = tuple(r ^ 0x3F for r in rows)
        return self.glyphs.get(inverted, "#"), True

    def line(self, lcd, line):
        return "".join(self.cell(lcd, line, c)[0] for c in range(16))


class Boot(unittest.TestCase):
    key = "QWK5Plus"
    gilt = False
    title = "QW-K5 Plus"
    subtitle = "test firmware"

    def setUp(self):
        found = built(self.key)
        if not found:
            self.skipTest("the firmware has not been built")
        self.image, self.labels = found
        self.machine = minimachine.Machine(self.image, gilt=self.gilt)
        self.screen = Screen(self.image, self.labels)
        idle = self.labels["idle_halt"]
        self.assertTrue(self.machine.run_until(lambda: self.machine.halted and self.machine.pc == idle),
                        "the firmware does not reach its idle loop")

    def text(self, line):
        return self.screen.line(self.machine.lcd, line)

    def ram(self, address):
        return self.machine.rd(address)

    def test_boots_into_the_home_screen(self):
        m = self.machine
        self.assertTrue(m.lcd.on)
        self.assertEqual(m.im, 1)
        self.assertTrue(m.iff)
        self.assertEqual(m.sp, 0x0000, "the idle loop runs with an empty stack")
        self.assertEqual(self.text(0).rstrip(), self.title)
        self.assertTrue(all(self.screen.cell(m.lcd, 0, c)[1] for c in range(16)), "inverse title bar")
        self.assertEqual(self.text(1).rstrip(), self.subtitle)
        self.assertTrue(self.text(2).startswith("Ticks "))

    def test_ram_is_ready_for_the_debugger_and_key_playback(self):
        vat_ptr = self.labels["vatBottomPtr"]
        self.assertEqual(self.machine.rd16(vat_ptr), 0xFE66, "empty variable table")
        for address in (0x8A02, 0x89F0, 0x89F3):
            self.assertEqual(self.ram(address), 0, f"flag byte {address:04X}")
        op1 = self.labels["OP1"]
        self.assertEqual(bytes(self.ram(op1 + i) for i in range(66)), bytes(66))

    def test_ticks_count_and_show(self):
        m = self.machine
        before = m.rd16(self.labels["tickCount"])
        for _ in range(5000):
            m.step()
        after = m.rd16(self.labels["tickCount"])
        self.assertGreater(after, before)
        shown = self.text(2)[6:11]
        self.assertEqual(int(shown), m.rd16(self.labels["shownTicks"]))

    def test_typed_keys_appear(self):
        m = self.machine
        for code in (0x1002, 0x0802, 0x0202):       # 1 2 +
            self.assertTrue(m.press(code), f"key {code:04X} was never read")
        m.press(0x2080)                             # Alpha
        m.press(0x2040)                             # A
        self.assertEqual(self.text(3)[:4], "12+A")
        m.press(0x0201)                             # Enter
        m.press(0x4020)                             # 2nd
        m.press(0x0208)                             # [
        self.assertEqual(self.text(4)[0], "[")
        m.press(0x4080)                             # Del
        self.assertEqual(m.rd(self.labels["textBuf"] + 16), 0x20)
        m.press(0x0240)                             # Clear
        self.assertEqual(m.rd(self.labels["textBuf"]), 0x20)
        self.assertEqual(m.rd(self.labels["cursorPos"]), 0)

    def test_a_held_key_types_once(self):
        m = self.machine
        m.key = 0x1002
        for _ in range(20000):
            m.step()
        m.key = 0
        for _ in range(2000):
            m.step()
        buffer = bytes(m.rd(self.labels["textBuf"] + i) for i in range(4))
        self.assertEqual(buffer, b"1   ")

    def test_the_poll_read_signals_only_for_a_waiting_key(self):
        m = self.machine
        m.key_polled = False
        for _ in range(20000):
            m.step()
        self.assertFalse(m.key_polled)

    def test_text_scrolls_at_the_end(self):
        m = self.machine
        for _ in range(6):
            m.press(0x0201)                         # Enter past the last line
        m.press(0x1008)                             # 7
        self.assertEqual(m.rd(self.labels["cursorPos"]), 65)
        self.assertEqual(self.text(7)[0], "7")

    def test_on_switches_the_display(self):
        m = self.machine
        m.press_on()
        self.assertTrue(m.lcd.on, "ON alone keeps the display on")
        m.press(0x4020)                             # 2nd
        m.press_on()
        self.assertFalse(m.lcd.on, "2nd, ON switches it off")
        m.press_on()
        self.assertTrue(m.lcd.on, "ON switches it on again")
        for _ in range(3000):
            m.step()
        self.assertEqual(m.ports[3] & 1, 1, "the ON interrupt is enabled again after release")


class BootGiltEdition(Boot):
    gilt = True
    title = "QW-K5 Plus GE"
    subtitle = "Spd   Xtal"         # the fields are drawn by the first update

    def steps(self, n):
        for _ in range(n):
            self.machine.step()

    def test_speed_and_crystal_timers_start_at_boot(self):
        m = self.machine
        self.assertEqual(m.ports[0x20] & 3, 3, "the fastest-factor speed setting")
        self.assertEqual(m.ports[3] & 0x60, 0x60, "crystal timers 0 and 1 interrupt")
        self.assertEqual((m.xtal[0].running, m.xtal[0].reload), (True, 10000))
        self.assertEqual((m.xtal[1].running, m.xtal[1].reload), (True, 8 * 250))
        self.steps(20000)
        count = m.rd16(self.labels["xtal0Count"])
        self.assertGreater(count, 0)
        self.assertGreater(m.rd16(self.labels["xtal1Count"]), count, "timer 1 runs out more often")
        self.assertEqual(self.text(1), f"Spd 0 Xtal {m.rd16(self.labels['shownXtal']):05d}")

    def test_graph_cycles_the_speed_and_timer_1_follows(self):
        m = self.machine
        for setting, speed, factor in ((0, "4", 1), (1, "2", 2), (2, "1", 4), (3, "0", 8)):
            self.assertTrue(m.press(0x4001))        # Graph
            self.assertEqual(m.ports[0x20] & 3, setting)
            self.assertEqual(m.xtal[1].reload, factor * 250)
            self.assertEqual(self.text(1)[:6], f"Spd {speed} ")

    def test_second_trace_trips_the_limits_and_the_firmware_boots_again(self):
        m = self.machine
        m.press(0x0802)                             # 2: something in RAM to lose
        self.assertEqual(m.rd(self.labels["textBuf"]), ord("2"))
        m.press(0x4020)                             # 2nd
        m.key_polled = False
        m.key = 0x4002                              # Trace
        self.assertTrue(m.run_until(lambda: m.resets == 1, limit=200_000))
        m.key = 0
        self.assertEqual(m.pc, 0)
        self.assertEqual(bytes(m.ports[0x21:0x27]), bytes(6), "limits cleared")
        self.assertEqual(m.ports[0x14], 0, "protected ports locked")
        self.assertEqual(m.ram[self.labels["textBuf"] - 0x4000], 0xFF, "RAM erased (page 1, as bank B showed it)")
        idle = self.labels["idle_halt"]
        self.assertTrue(m.run_until(lambda: m.halted and m.pc == idle), "no second boot")
        self.assertEqual(self.text(0).rstrip(), self.title)
        self.assertEqual(m.rd(self.labels["textBuf"]), 0x20)
        self.assertEqual(m.resets, 1)

    def test_the_new_keys_do_nothing_on_the_standard_chip(self):
        m = minimachine.Machine(self.image)
        idle = self.labels["idle_halt"]
        self.assertTrue(m.run_until(lambda: m.halted and m.pc == idle))
        m.press(0x4001)
        m.press(0x4020)
        m.press(0x4002)
        self.assertEqual(m.resets, 0)
        self.assertEqual(Screen(self.image, self.labels).line(m.lcd, 1).rstrip(), "test firmware")
        self.assertEqual(m.rd(self.labels["textBuf"]), 0x20, "nothing typed")


class BootK3(Boot):
    key = "QWK3"
    title = "QW-K3"


if __name__ == "__main__":
    unittest.main()
