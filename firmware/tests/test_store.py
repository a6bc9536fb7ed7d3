"""What the firmware keeps of the variables sent to it: one sent under the
name of one already there replaces it as a calculator does (the old data and
table entry go, the table and the data stay packed, the directory lists the
name once), a broken-off resend leaves the old one, archived variables keep
their flag, and the window, zoom and table settings are kept without being
listed."""

import unittest

from test_link import K3Model, GiltModel, LinkFixture, REAL_PI, h

REAL_E = h("00 80 27 18 28 18 28 45 90")
PROGRAM = h("02 00 DE 2A")
WINDOW = bytes(range(1, 21))


class Store(LinkFixture):
    def directory(self):
        """(type, name field, size, flag) of every VAR the directory lists."""
        answer = self.exchange(self.request(0x19), 13)
        self.assertEqual(answer[:8], self.ACK + bytes([self.ACK[0], 0x15, 3, 0]))
        listed = []
        while True:
            self.assertEqual(self.host.send(self.PC_ACK), 4)
            head = self.host.receive(4)
            if head[1] == 0x92:
                return listed
            self.assertEqual(head[1], 0x06)
            body = self.host.receive(head[2] + 2)[:-2]
            flag = None if self.k3 else body[12]
            listed.append((body[2], body[3:11], body[0] | (body[1] << 8), flag))

    def fetch(self, type_byte, name):
        """The VAR data and the DATA bytes a REQ gets back."""
        answer = self.exchange(self.request(type_byte, name), 4 + 4 + len(self.header(0, b"", 0)) + 2)
        self.assertEqual(answer[:4], self.ACK)
        var = answer[8:-2]
        self.assertEqual(self.exchange(self.PC_ACK, 0), b"")
        size = var[0] | (var[1] << 8)
        data = self.exchange(bytes([self.PC_ACK[0], 0x09, 0, 0]), 4 + 4 + size + 2)
        self.assertEqual(data[:8], self.ACK + bytes([self.ACK[0], 0x15, size & 0xFF, size >> 8]))
        self.exchange(self.PC_ACK, 0)
        return var, data[8:-2]

    def test_the_same_name_sent_again_is_replaced_and_the_memory_stays_packed(self):
        user_mem = self.labels["userMem"]
        self.send_named(0x00, b"A", REAL_PI)
        self.send_named(0x05, b"HI", PROGRAM)
        free = self.m.rd16(self.labels["vatBottomPtr"]) - self.m.rd16(self.labels["userMemEnd"])
        self.send_named(0x00, b"A", REAL_E)
        entries = self.walk_variables()
        self.assertEqual([e[:3] for e in entries], [(0x05, b"HI", user_mem), (0x00, b"A\0\0", user_mem + 4)])
        self.assertEqual(self.ram(user_mem, 13), PROGRAM + REAL_E, "the data below moved down")
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), user_mem + 13)
        after = self.m.rd16(self.labels["vatBottomPtr"]) - self.m.rd16(self.labels["userMemEnd"])
        self.assertEqual(after, free, "the old variable's memory came back")
        self.assertEqual([(t, n, s) for t, n, s, _ in self.directory()],
                         [(0x05, b"HI" + bytes(6), 4), (0x00, b"A" + bytes(7), 9)])
        self.assertEqual(self.fetch(0x00, b"A")[1], REAL_E)

    def test_names_are_shared_by_kind(self):
        complex_a = REAL_PI + REAL_E
        self.send_named(0x00, b"A", REAL_PI)
        self.send_named(0x0C, b"A", complex_a)          # a complex A is the same A
        self.send_named(0x05, b"A", PROGRAM)            # a program A is another
        self.send_named(0x06, b"A", h("01 00 BB"))      # a protected program A is that program
        self.send_named(0x05, b"B", PROGRAM)
        self.assertEqual([e[:2] for e in self.walk_variables()],
                         [(0x0C, b"A\0\0"), (0x06, b"A"), (0x05, b"B")])
        self.assertEqual(self.fetch(0x0C, b"A")[1], complex_a)

    def test_a_broken_resend_keeps_the_old_variable(self):
        self.send_named(0x00, b"A", REAL_PI)
        bad = bytearray(self.packet(0x15, REAL_E))
        bad[-1] ^= 1
        self.assertEqual(self.exchange(self.packet(0xC9, self.header(0x00, b"A", 9)), 8), self.ACK + self.CTS)
        self.exchange(self.PC_ACK, 0)
        self.assertEqual(self.exchange(bytes(bad), 4), self.ERR)
        self.assertEqual([e[:2] for e in self.walk_variables()], [(0x00, b"A\0\0")])
        self.assertEqual(self.ram(self.labels["userMem"], 9), REAL_PI)
        self.assertEqual(self.m.rd16(self.labels["userMemEnd"]), self.labels["userMem"] + 9)

    def test_an_archived_variable_keeps_its_flag(self):
        if self.k3:
            self.skipTest("the QW-K3 has no archive: its headers carry no flag")
        self.send_named(0x05, b"ARC", PROGRAM, flag=0x80)
        self.send_named(0x05, b"RAM", PROGRAM)
        top = 0xFE66
        self.assertEqual(self.m.rd(top - 1), 0x80, "the table entry's flag byte")
        self.assertEqual([(n[:3], f) for _, n, _, f in self.directory()], [(b"ARC", 0x80), (b"RAM", 0)])
        var, data = self.fetch(0x05, b"ARC")
        self.assertEqual((var[12], data), (0x80, PROGRAM))
        self.send_named(0x05, b"ARC", PROGRAM + b"\0")   # sent again, to RAM
        self.assertEqual([(n[:3], f) for _, n, _, f in self.directory()], [(b"RAM", 0), (b"ARC", 0)])

    def test_settings_are_kept_replaced_and_not_listed(self):
        self.send_named(0x0F, b"", WINDOW)
        self.send_named(0x00, b"A", REAL_PI)
        self.send_named(0x0F, b"", WINDOW[::-1])
        self.assertEqual([e[:2] for e in self.walk_variables()], [(0x00, b"A\0\0"), (0x0F, b"")])
        self.assertEqual([(t, n[:1]) for t, n, _, _ in self.directory()], [(0x00, b"A")])
        var, data = self.fetch(0x0F, b"")
        self.assertEqual((var[2], var[3:11], data), (0x0F, bytes(8), WINDOW[::-1]))


class StoreGiltEdition(GiltModel, Store):
    pass


class StoreK3(K3Model, Store):
    pass


if __name__ == "__main__":
    unittest.main()
