"""Flash applications and certificates over the link: an application comes
back block by block exactly as the flash holds it, one sent again under its
name replaces the old one (which nothing lists any more), and certificates
go to the certificate page, each new one in place of the last."""

import unittest

from test_link import K3Model, GiltModel, LinkFixture, h

PAGE = 0x4000


def app_header(name, pages=1):
    return h("80 0F 00 00 00 80") + bytes([0x80, 0x40 | len(name)]) + name + \
        bytes([0x80, 0x81, pages]) + h("80 7F 00 00 00 00")


class Flash(LinkFixture):
    CERT_PAGE = 30

    def send_app(self, name, pages=1, fill=0x11):
        """Sends one block per page (the first with the header); the first page it landed on."""
        first = app_header(name, pages) + bytes([fill]) * 8
        for page in range(pages):
            data = first if page == 0 else bytes([fill + page]) * 128
            data += bytes(128 - len(data))
            self.assertEqual(self.exchange(self.block(0x24, page, 0x4000), 8), self.ACK + self.CTS)
            self.exchange(self.PC_ACK, 0)
            self.assertEqual(self.exchange(self.packet(0x15, data), 4), self.ACK)
        self.assertEqual(self.exchange(self.EOT, 4), self.ACK)

    def page_of(self, index):
        return self.APP_FIRST_PAGE + (index if self.k3 else -index)

    def listed_names(self):
        """The names in the application list, in its order."""
        answer = self.exchange(self.request(0x27), 8)
        self.assertEqual(answer[:4], self.ACK)
        body = self.host.receive(answer[6] + 2)
        if answer[5] == 0x36:                         # SKIP: no application
            return []
        self.exchange(self.PC_ACK, 0)
        cts = bytes([self.PC_ACK[0], 0x09, 0, 0])
        head = self.exchange(cts, 8)[4:]
        listing = self.host.receive((head[2] | (head[3] << 8)) + 2)[:-2]
        self.exchange(self.PC_ACK, 0)
        self.assertEqual(self.exchange(cts, 8), self.ACK + bytes([self.ACK[0], 0x92, 0, 0]))
        self.assertEqual(body[0] | (body[1] << 8), len(listing))
        names, i = [], 0
        while i + 1 < len(listing) and listing[i] == 0x80:
            field = listing[i + 1]
            if field & 0xF0 == 0x40:
                names.append(bytes(listing[i + 2:i + 2 + (field & 0x0F)]))
            i += 2 + (4 if field & 0x0F == 0x0F else field & 0x0F)
        return names

    def test_an_application_comes_back_block_by_block_as_the_flash_holds_it(self):
        self.send_app(b"QWDEMO", pages=2)
        base = self.page_of(0)
        flash = lambda page, at: bytes(self.m.flash[page * PAGE + at:page * PAGE + at + 128])
        self.assertEqual(self.exchange(self.request(0x24, b"QWDEMO"), 4), self.ACK)

        def block(page, address):
            var = self.host.receive(16)
            self.assertEqual(var, self.answer(0x06, bytes([0x80, 0, 0x24, 0, 0, 0,
                                                            address & 0xFF, address >> 8, page, 0])))
            self.exchange(self.PC_ACK, 0)
            data = self.exchange(bytes([self.PC_ACK[0], 0x09, 0, 0]), 4 + 134)
            where = base + (page if self.k3 else -page)
            self.assertEqual(data, self.ACK + self.answer(0x15, flash(where, address - 0x4000)))
            self.assertEqual(self.host.send(self.PC_ACK), 4)

        block(0, 0x4000)
        block(0, 0x4080)
        # Every page goes whole: 128 blocks; the stand-in skips to the last of each.
        self.m.wr16(self.labels["linkGetAddr"], 0x7F80)
        block(0, 0x7F80)
        block(1, 0x4000)
        self.m.wr16(self.labels["linkGetAddr"], 0x7F80)
        block(1, 0x7F80)
        self.assertEqual(self.host.receive(4), bytes([self.ACK[0], 0x92, 0, 0]))

    def test_an_application_sent_again_replaces_the_old_one(self):
        self.send_app(b"QWDEMO", fill=0x11)
        self.send_app(b"OTHER", fill=0x22)
        self.send_app(b"QWDEMO", fill=0x33)
        first, other, again = (self.page_of(i) for i in range(3))
        self.assertEqual(self.m.flash[first * PAGE], 0x00, "the old copy's header is cleared")
        self.assertEqual(self.m.flash[first * PAGE + 1:first * PAGE + 4], h("0F 00 00"))
        self.assertEqual(self.m.flash[again * PAGE + len(app_header(b"QWDEMO"))], 0x33)
        self.assertEqual(self.listed_names(), [b"OTHER", b"QWDEMO"])
        # the replaced one keeps its page: the next goes behind the last
        self.send_app(b"THIRD", fill=0x44)
        self.assertEqual(self.m.flash[self.page_of(3) * PAGE], 0x80)
        self.assertEqual(self.listed_names(), [b"OTHER", b"QWDEMO", b"THIRD"])

    def certificate(self, blocks):
        self.assertEqual(self.exchange(self.block(0x25, 0, 0x4000, 232), 8), self.ACK + self.CTS)
        for data in blocks:
            self.exchange(self.PC_ACK, 0)
            self.assertEqual(self.exchange(self.packet(0x15, data), 8), self.ACK + self.CTS)
        self.exchange(self.PC_ACK, 0)
        self.assertEqual(self.exchange(self.EOT, 0), b"")

    def test_a_certificate_goes_to_the_certificate_page_in_place_of_the_last(self):
        page = (0x7E if self.gilt else self.CERT_PAGE) * PAGE
        one, two = bytes(range(232)), bytes((i + 100) & 0xFF for i in range(232))
        self.certificate([one, two])
        self.assertEqual(bytes(self.m.flash[page:page + 464]), one + two)
        self.assertEqual(self.m.flash[page + 464], 0xFF)
        self.m.flash[page + 0x1FE0] = 0x00                # what the debugger's loader writes there
        self.certificate([two])
        self.assertEqual(bytes(self.m.flash[page:page + 232]), two)
        self.assertEqual(bytes(self.m.flash[page + 232:page + 0x4000]), b"\xff" * (0x4000 - 232))
        # the link goes on: a variable after it
        self.send_variable(self.RTS_REAL_A, self.DATA_PI)
        self.assertEqual(len(self.walk_variables()), 1)


class FlashGiltEdition(GiltModel, Flash):
    pass


class FlashK3(K3Model, Flash):
    pass


if __name__ == "__main__":
    unittest.main()
