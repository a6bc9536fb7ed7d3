"""The firmware's side of the link, driven from the computer's side on the
stand-in machine. The packets the computer sends are written out byte for
byte here; the answers are compared byte for byte."""

import unittest

import linkhost
import minimachine
from test_boot import Screen
from test_qwfw import built

VAT_TOP = 0xFE66
COUNTED_NAMES = {1, 5, 6, 13, 20, 21, 22, 23, 24, 25, 26}
UNNAMED = {0x0F, 0x10, 0x11}                # window, zoom and table settings
REAL_PI = bytes.fromhex("00 80 31 41 59 26 53 58 98")


def h(text):
    return bytes.fromhex(text)


class LinkFixture(unittest.TestCase):
    """The stand-in machine at its idle loop and the computer's side of the
    link, for the QW-K5 Plus; GiltModel and K3Model change the model."""
    key = "QWK5Plus"
    gilt = False
    k3 = False
    # what this model's calculator answers
    ACK = h("73 56 00 00")
    CTS = h("73 09 00 00")
    ERR = h("73 5A 00 00")
    # the computer's packets, written out
    PC_ACK = h("23 56 00 00")
    EOT = h("23 92 00 00")
    RTS_REAL_A = h("23 C9 0D 00  09 00 00 41 00 00 00 00 00 00 00 00 00  4A 00")
    DATA_PI = h("23 15 09 00  00 80 31 41 59 26 53 58 98  B4 02")
    RTS_PROGRAM_HI = h("23 C9 0D 00  04 00 05 48 49 00 00 00 00 00 00 00 00  9A 00")
    DATA_PROGRAM = h("23 15 04 00  02 00 DE 2A  0A 01")
    RTS_TOO_BIG = h("23 C9 0D 00  F0 FF 05 48 49 00 00 00 00 00 00 00 00  85 02")
    APP_FIRST_PAGE = 21                     # applications fill the area downward from here

    def setUp(self):
        found = built(self.key)
        if not found:
            self.skipTest("the firmware has not been built")
        self.image, self.labels = found
        self.m = minimachine.Machine(self.image, gilt=self.gilt)
        self.host = linkhost.LinkHost(self.m)
        halt = self.labels["idle_halt"]
        self.assertTrue(self.m.run_until(lambda: self.m.halted and self.m.pc == halt),
                        "the firmware does not reach its idle loop")

    # ---------------------------------------------------------------- helpers
    def exchange(self, packet, answer_length):
        self.assertEqual(self.host.send(packet), len(packet), "the calculator did not take every byte")
        return self.host.receive(answer_length)

    def call(self, routine, hl=0, bc=0):
        """Starts a firmware routine from the idle loop; it returns into the loop."""
        m = self.m
        m.halted = False
        m.push(self.labels["idle_loop"])
        m.wr16(self.labels["linkAbortSp"], m.sp)
        m.h, m.l, m.b, m.c = hl >> 8, hl & 0xFF, bc >> 8, bc & 0xFF
        m.pc = self.labels[routine]

    def finish_call(self):
        loop = self.labels["idle_loop"]
        self.assertTrue(self.m.run_until(lambda: self.m.pc == loop, limit=100_000))

    def walk_variables(self):
        """The variable table, walked the way the debugger walks it."""
        m = self.m
        bottom = m.rd16(self.labels["vatBottomPtr"])
        entries, top = [], VAT_TOP
        while top > bottom:
            kind = m.rd(top) & 0x1F
            if self.k3:
                address, version, page, at = m.rd(top - 1) | (m.rd(top - 2) << 8), None, 0, top - 3
            else:
                version, page, at = m.rd(top - 2), m.rd(top - 5), top - 6
                address = m.rd(top - 3) | (m.rd(top - 4) << 8)
            if kind in COUNTED_NAMES:
                count = m.rd(at)
                name = bytes(m.rd(at - 1 - i) for i in range(count))
                top = at - 1 - count
            elif kind in UNNAMED:
                name, top = b"", at
            else:
                name = bytes(m.rd(at - i) for i in range(3))
                top = at - 3
            entries.append((kind, name, address, version, page))
        self.assertEqual(top, bottom, "the table ends exactly at the bottom pointer")
        return entries

    def ram(self, address, count):
        return bytes(self.m.rd(address + i) for i in range(count))

    def send_variable(self, rts, data):
        self.assertEqual(self.exchange(rts, 8), self.ACK + self.CTS)
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        self.assertEqual(self.exchange(data, 4), self.ACK)
        self.assertEqual(self.exchange(self.EOT, 0), b"")

    def packet(self, command, data):
        return bytes([self.PC_ACK[0], command, len(data) & 0xFF, len(data) >> 8]) + data + \
            bytes([sum(data) & 0xFF, (sum(data) >> 8) & 0xFF])

    def answer(self, command, data):
        return bytes([self.ACK[0], command, len(data) & 0xFF, len(data) >> 8]) + data + \
            bytes([sum(data) & 0xFF, (sum(data) >> 8) & 0xFF])

    def request(self, type_byte, name=b""):
        return self.packet(0xA2, bytes([0, 0, type_byte]) + name + bytes(8 - len(name)))

    def block(self, type_byte, page, address, size=128):
        return self.packet(0x06, bytes([size & 0xFF, size >> 8, type_byte, 0, 0, 0,
                                        address & 0xFF, address >> 8, page, 0]))

    def header(self, type_byte, name, size, flag=0):
        """The RTS data of a variable: size, type, name, and on the QW-K5 Plus version and flag."""
        return bytes([size & 0xFF, size >> 8, type_byte]) + name + bytes(8 - len(name)) + \
            (b"" if self.k3 else bytes([0, flag]))

    def send_named(self, type_byte, name, data, flag=0):
        self.send_variable(self.packet(0xC9, self.header(type_byte, name, len(data), flag)),
                           self.packet(0x15, data))


class LinkBase(LinkFixture):
    # ---------------------------------------------------------------- bytes
    def test_a_pattern_crosses_byte_by_byte_both_ways(self):
        pattern = bytes((i * 37 + 11) & 0xFF for i in range(256))
        buffer = self.labels["linkBuffer"]
        self.call("link_get_block", hl=buffer, bc=256)
        self.assertEqual(self.host.send(pattern), 256)
        self.finish_call()
        self.assertEqual(self.ram(buffer, 256), pattern)
        self.assertEqual((self.m.d << 8) | self.m.e, sum(pattern) & 0xFFFF)

        self.call("link_put_block", hl=buffer, bc=256)
        self.assertEqual(self.host.receive(256), pattern)
        self.finish_call()
        if not self.gilt:
            self.assertEqual(self.m.line_level, [1, 1], "both lines let go")

    # ---------------------------------------------------------------- variables
    def test_a_real_sent_with_rts_data_eot_is_a_variable(self):
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        user_mem = self.labels["userMem"]
        self.assertEqual(self.walk_variables(),
                         [(0, b"A\0\0", user_mem, None if self.k3 else 0, 0)])
        self.assertEqual(self.ram(user_mem, 9), REAL_PI)
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), user_mem + 9)

    def test_a_program_keeps_its_counted_name_after_the_first(self):
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        self.send_variable(self.RTS_PROGRAM_HI, self.DATA_PROGRAM)
        user_mem = self.labels["userMem"]
        entries = self.walk_variables()
        self.assertEqual([(e[0], e[1], e[2]) for e in entries],
                         [(0, b"A\0\0", user_mem), (5, b"HI", user_mem + 9)])
        self.assertEqual(self.ram(user_mem + 9, 4), h("02 00 DE 2A"))

    def test_a_bad_sum_is_refused_and_nothing_is_stored(self):
        bad = bytearray(self.DATA_PI)
        bad[-2] ^= 1
        self.assertEqual(self.exchange(self.RTS_REAL_A, 8), self.ACK + self.CTS)
        self.exchange(self.PC_ACK, 0)
        self.assertEqual(self.exchange(bytes(bad), 4), self.ERR)
        self.assertEqual(self.walk_variables(), [])
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), self.labels["userMem"])
        # the refusal ended the transfer: its DATA is now out of turn
        self.assertEqual(self.exchange(self.DATA_PI, 4), self.ERR)
        self.assertEqual(self.walk_variables(), [])
        # and a header with a bad sum is refused too
        bad_rts = bytearray(self.RTS_REAL_A)
        bad_rts[-2] ^= 0x80
        self.assertEqual(self.exchange(bytes(bad_rts), 4), self.ERR)
        # a whole transfer still works afterwards
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        self.assertEqual(len(self.walk_variables()), 1)

    def test_no_room_is_refused_with_skip(self):
        skip = bytes([self.ACK[0]]) + h("36 01 00 03 03 00")
        self.assertEqual(self.exchange(self.RTS_TOO_BIG, 11), self.ACK + skip)
        self.assertEqual(self.exchange(self.DATA_PROGRAM, 4), self.ERR)
        self.assertEqual(self.walk_variables(), [])

    # ---------------------------------------------------------------- listings, flash
    def test_the_directory_lists_free_memory_and_each_variable(self):
        free = self.m.rd16(self.labels["vatBottomPtr"]) - self.m.rd16(self.labels["userMemEnd"])
        data = bytes([free & 0xFF, free >> 8, 0])
        self.assertEqual(self.exchange(self.request(0x19), 13), self.ACK + self.answer(0x15, data))
        self.assertEqual(self.exchange(self.PC_ACK, 4), bytes([self.ACK[0], 0x92, 0, 0]))
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")

        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        self.send_variable(self.RTS_PROGRAM_HI, self.DATA_PROGRAM)
        answer = self.exchange(self.request(0x19), 13)
        self.assertEqual(answer[:8], self.ACK + bytes([self.ACK[0], 0x15, 3, 0]))
        # each VAR is the header the variable came with
        for rts in (self.RTS_REAL_A, self.RTS_PROGRAM_HI):
            self.assertEqual(self.exchange(self.PC_ACK, len(rts)), bytes([self.ACK[0], 0x06]) + rts[2:])
        self.assertEqual(self.exchange(self.PC_ACK, 4), bytes([self.ACK[0], 0x92, 0, 0]))
        # the short form of the request lists too
        short = self.packet(0xA2, h("00 00 19"))
        self.assertEqual(self.exchange(short, 13)[:8], self.ACK + bytes([self.ACK[0], 0x15, 3, 0]))

    def test_no_application_is_listed_and_none_comes_back(self):
        skip = lambda reason: self.answer(0x36, bytes([reason]))
        self.assertEqual(self.exchange(self.request(0x27), 11), self.ACK + skip(1))
        self.assertEqual(self.exchange(self.request(0x24, b"QWDEMO"), 11), self.ACK + skip(1))

    def test_an_application_block_is_programmed_and_listed(self):
        header = h("80 0F 00 00 00 80  80 12 01 04  80 21 03  80 81 01  80 7F 00 00 00 00")
        code = header + bytes((i * 5 + 1) & 0xFF for i in range(128 - len(header)))
        self.assertEqual(self.exchange(self.block(0x24, 0, 0x4000), 8), self.ACK + self.CTS)
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        self.assertEqual(self.exchange(self.packet(0x15, code), 4), self.ACK)
        self.assertEqual(self.exchange(self.EOT, 4), self.ACK)
        base = self.APP_FIRST_PAGE * 0x4000
        self.assertEqual(bytes(self.m.flash[base:base + 128]), code)
        self.assertEqual(self.m.flash[base + 128], 0xFF)

        listed = header[:-6] + h("FF")
        var = bytes([len(listed), 0, 0x27]) + bytes(8 if self.k3 else 10)
        self.assertEqual(self.exchange(self.request(0x27), 4 + len(var) + 6), self.ACK + self.answer(0x06, var))
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        cts = bytes([self.PC_ACK[0], 0x09, 0, 0])
        self.assertEqual(self.exchange(cts, 4 + len(listed) + 6), self.ACK + self.answer(0x15, listed))
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        self.assertEqual(self.exchange(cts, 8), self.ACK + bytes([self.ACK[0], 0x92, 0, 0]))

        # a block of a later page with no application begun is refused
        self.assertEqual(self.exchange(self.block(0x24, 1, 0x4000), 11), self.ACK + self.answer(0x36, bytes([2])))

    def test_leftovers_are_erased_only_in_a_sector_without_applications(self):
        step = 1 if self.k3 else -1
        header = h("80 0F 00 00 00 10  80 21 01  80 7F 00 00 00 00")
        code = header + bytes(128 - len(header))

        def occupy(page):
            self.m.flash[page * 0x4000:page * 0x4000 + len(header)] = header

        # QW-K5 Plus: pages 21 and 20 hold applications, 19 begins the sector
        # 16-19; QW-K3: page 8 begins the sector 8-11.
        first = self.APP_FIRST_PAGE
        if not self.k3:
            occupy(first)
            occupy(first + step)
        target = first if self.k3 else first + 2 * step
        self.m.flash[target * 0x4000 + 0x100] = 0x00  # a broken-off transfer's leftover
        self.assertEqual(self.exchange(self.block(0x24, 0, 0x4000), 8), self.ACK + self.CTS)
        self.assertEqual(self.exchange(self.packet(0x15, code), 4), self.ACK)
        self.assertEqual(self.m.flash[target * 0x4000 + 0x100], 0xFF, "the sector was erased")
        self.assertEqual(bytes(self.m.flash[target * 0x4000:target * 0x4000 + 128]), code)
        self.assertEqual(self.exchange(self.EOT, 4), self.ACK)

        # leftovers on a page whose sector holds an application stay, and the block is refused
        later = target + step
        self.m.flash[later * 0x4000 + 0x100] = 0x00
        skip = self.ACK + self.answer(0x36, bytes([3]))
        self.assertEqual(self.exchange(self.block(0x24, 0, 0x4000), 11), skip)
        self.assertEqual(self.m.flash[later * 0x4000 + 0x100], 0x00)
        self.assertEqual(bytes(self.m.flash[target * 0x4000:target * 0x4000 + 128]), code)

    # ---------------------------------------------------------------- screen, keys, version
    def test_screen_is_what_the_lcd_shows(self):
        self.m.press(0x1002)                        # 1, so the screen holds typed text too
        header = self.exchange(h("%02X 6D 00 00" % self.PC_ACK[0]), 8)
        self.assertEqual(header, self.ACK + bytes([self.ACK[0]]) + h("15 00 03"))
        body = self.host.receive(770)
        shown = b"".join(bytes(self.m.lcd.pixels[y * 16:y * 16 + 12]) for y in range(64))
        self.assertEqual(body[:768], shown)
        self.assertEqual(int.from_bytes(body[768:], "little"), sum(shown) & 0xFFFF)
        self.assertTrue(any(shown), "the title bar is on the screen")
        # the firmware draws on as before
        self.m.press(0x0802)                        # 2
        screen = Screen(self.image, self.labels)
        self.assertEqual(screen.line(self.m.lcd, 3)[:2], "12")

    def test_keys_from_the_link_type_on_the_home_screen(self):
        for code in (0x9B, 0x80, 0x8F):             # B + 1
            key = bytes([self.PC_ACK[0], 0x87, code, 0x00])
            self.assertEqual(self.exchange(key, 4), self.ACK)
        self.assertEqual(self.ram(self.labels["textBuf"], 3), b"B+1")
        screen = Screen(self.image, self.labels)
        self.assertEqual(screen.line(self.m.lcd, 3)[:3], "B+1")
        self.exchange(bytes([self.PC_ACK[0], 0x87, 0x05, 0x00]), 4)   # Enter
        self.assertEqual(self.m.rd(self.labels["cursorPos"]), 16)
        self.exchange(bytes([self.PC_ACK[0], 0x87, 0x09, 0x00]), 4)   # Clear
        self.assertEqual(self.ram(self.labels["textBuf"], 3), b"   ")
        # a key number that types nothing is still acknowledged
        self.assertEqual(self.exchange(bytes([self.PC_ACK[0], 0x87, 0xFF, 0xFF]), 4), self.ACK)

    def test_version_after_cts(self):
        self.assertEqual(self.exchange(bytes([self.PC_ACK[0], 0x2D, 0, 0]), 4), self.ACK)
        answer = self.exchange(bytes([self.PC_ACK[0], 0x09, 0, 0]), 4 + 14)
        revision = 1 if self.gilt else 0
        data = bytes([2, 0, 1, 0, 0, revision, 9, 1])      # system 2.00, boot code 1.0
        self.assertEqual(answer, self.ACK + bytes([self.ACK[0]]) + h("15 08 00") + data
                         + (sum(data)).to_bytes(2, "little"))
        # CTS with nothing asked for is out of turn
        self.assertEqual(self.exchange(bytes([self.PC_ACK[0], 0x09, 0, 0]), 4), self.ERR)

    def test_unknown_commands_are_refused_and_header_only_ones_need_no_answer(self):
        self.assertEqual(self.exchange(h("23 A2 03 00 00 00 05 05 00"), 4), self.ERR)
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        self.assertEqual(self.exchange(bytes([self.PC_ACK[0], 0x68, 0, 0]), 4), self.ACK)

    # ---------------------------------------------------------------- time-outs, home screen
    def test_a_broken_off_packet_is_given_up_and_the_link_recovers(self):
        self.assertEqual(self.host.send(self.RTS_REAL_A[:6]), 6)
        ticks = self.m.rd16(self.labels["tickCount"])
        loop = self.labels["idle_halt"]
        self.assertTrue(self.m.run_until(lambda: self.m.halted and self.m.pc == loop, limit=1_500_000),
                        "the firmware waits for the rest of the packet for ever")
        waited = (self.m.rd16(self.labels["tickCount"]) - ticks) & 0xFFFF
        self.assertGreaterEqual(waited, 0x2000)
        if not self.gilt:
            self.assertEqual(self.m.line_level, [1, 1])
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        self.assertEqual(len(self.walk_variables()), 1)

    def test_the_home_screen_runs_on_between_packets(self):
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        before = self.m.rd16(self.labels["tickCount"])
        self.assertTrue(self.m.press(0x0804))       # 5
        self.assertGreater(self.m.rd16(self.labels["tickCount"]), before)
        self.assertEqual(self.m.rd(self.labels["textBuf"]), ord("5"))

    def test_a_calculator_that_does_not_listen_fails_the_byte(self):
        self.m.iff = False                          # nobody polls the lines any more
        self.m.halted = True
        host = linkhost.LinkHost(self.m, scale=0.001)
        self.assertEqual(host.send(h("23 56")), 0)
        self.assertEqual(host.receive(1), b"")


class GiltModel:
    gilt = True
    APP_FIRST_PAGE = 105                    # the Gilt Edition's larger area


class K3Model:
    key = "QWK3"
    k3 = True
    ACK = h("74 56 00 00")
    CTS = h("74 09 00 00")
    ERR = h("74 5A 00 00")
    PC_ACK = h("07 56 00 00")
    EOT = h("07 92 00 00")
    RTS_REAL_A = h("07 C9 0B 00  09 00 00 41 00 00 00 00 00 00 00  4A 00")
    DATA_PI = h("07 15 09 00  00 80 31 41 59 26 53 58 98  B4 02")
    RTS_PROGRAM_HI = h("07 C9 0B 00  04 00 05 48 49 00 00 00 00 00 00  9A 00")
    DATA_PROGRAM = h("07 15 04 00  02 00 DE 2A  0A 01")
    RTS_TOO_BIG = h("07 C9 0B 00  F0 FF 05 48 49 00 00 00 00 00 00  85 02")
    APP_FIRST_PAGE = 8                      # and upward from here


class LinkGiltEdition(GiltModel, LinkBase):
    pass


class LinkK3(K3Model, LinkBase):
    pass


if __name__ == "__main__":
    unittest.main()
