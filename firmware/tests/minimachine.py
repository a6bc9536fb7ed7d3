"""A small stand-in calculator for testing the firmware before the real
simulator exists: a Z80 interpreter (enough of the documented set for this
firmware; anything else raises) on a model of the gate array's bank map,
keypad, interrupt, link and LCD ports. It is a test aid, not the simulator:
timing is only what the periodic interrupt needs (every instruction counts 4
T-states, a HALT step 50000), and the LCD keeps the word lengths and counter
modes but no scrolling. The link lines behave as the simulator's do: one level
per line, which the computer's pull or release and the calculator's OUT 0 each
set outright; linkhost.py drives the computer's side.
"""

S, Z, H, PV, N, C = 0x80, 0x40, 0x10, 0x04, 0x02, 0x01


class Unsupported(Exception):
    pass


def _parity(v):
    return bin(v & 0xFF).count("1") % 2 == 0


class Lcd:
    def __init__(self):
        self.on = False
        self.eight_bit = True
        self.row_mode = False
        self.up = True
        self.row = self.column = self.z = 0
        self.read_buffer = 0xAA
        self.pixels = bytearray(1024)       # 64 lines of 16 bytes, bit 7 = left

    def command(self, v):
        if v in (0, 1):
            self.eight_bit = bool(v & 1)
            if self.eight_bit and self.column > 14:
                self.column = 14
        elif v in (2, 3):
            self.on = bool(v & 1)
        elif 4 <= v <= 7:
            self.up, self.row_mode = bool(v & 1), not (v & 2)
        elif 0x20 <= v <= 0x3F:
            self.column = v & 0x1F
            self.read_buffer = 0xAA
        elif 0x40 <= v <= 0x7F:
            if v & 0x3F:
                raise Unsupported("scrolling z-address")
        elif 0x80 <= v <= 0xBF:
            self.row = v & 0x3F
            self.read_buffer = 0xAA

    def _six_bit_place(self):
        k, b = self.column & 3, (self.row * 16 + (self.column // 4) * 3) % 1024
        word = int.from_bytes(bytes(self.pixels[(b + i) % 1024] for i in range(4)), "big")
        return b, word, 26 - 6 * k

    def _step(self):
        delta = 1 if self.up else -1
        if self.row_mode:
            self.row = (self.row + delta) % 64
        else:
            last = 14 if self.eight_bit else 19
            self.column = 0 if self.column + delta > last else \
                last if self.column + delta < 0 else self.column + delta

    def data(self, v):
        if self.eight_bit:
            self.pixels[(self.row * 16 + self.column) % 1024] = v & 0xFF
        else:
            b, word, shift = self._six_bit_place()
            word = (word & ~(0x3F << shift)) | ((v & 0x3F) << shift)
            for i, byte in enumerate(word.to_bytes(4, "big")):
                self.pixels[(b + i) % 1024] = byte
        self._step()

    def read(self):
        value = self.read_buffer & (0xFF if self.eight_bit else 0x3F)
        if self.eight_bit:
            self.read_buffer = self.pixels[(self.row * 16 + self.column) % 1024]
        else:
            _, word, shift = self._six_bit_place()
            self.read_buffer = (word >> shift) & 0x3F
        self._step()
        return value

    def dot(self, x, y):
        return (self.pixels[y * 16 + x // 8] >> (7 - x % 8)) & 1


class Xtal:
    """A Gilt Edition crystal timer: counts T-states down from divisor x count."""

    def __init__(self):
        self.running = False
        self.divisor = 1
        self.reload = 0
        self.counter = 0

    def program(self, control, count, speed, factors):
        mode = control & 0xC0
        if mode == 0:
            self.divisor = 0
        elif mode in (0x40, 0x80):
            self.divisor = control & 0x3F
        else:
            self.divisor = {0: 1, 1: (factors & 3) + 1, 2: ((factors >> 2) & 7) + 1,
                            3: (factors >> 5) + 1}[speed & 3]
        self.reload = self.divisor * count
        if control & 0x40:
            self.running = self.reload != 0
            self.counter = self.reload

    def count_down(self, n):
        if not self.running:
            return False
        self.counter -= n
        if self.counter > 0:
            return False
        self.counter = self.reload
        return True


class Machine:
    def __init__(self, image, gilt=False):
        # 512 KB of flash, 2 MB on the Gilt Edition (its pages go up to 127)
        self.flash = bytearray(b"\xff" * (0x200000 if gilt else 0x80000))
        self.flash[:len(image)] = image
        self.ram = bytearray(b"\xff" * 0x8000)
        self.gilt = gilt
        self.ports = bytearray(0x38)
        self.ports[0x15] = 0x33 if gilt else 0x15
        self.ports[9] = 0x20                # link assist: nothing waits either way
        self.assist_out = 0                 # latch of port 0Dh
        self.line_level = [1, 1]
        self.line_drive = [0, 0]
        self.status = 0
        self.on_held = False
        self.key = 0
        self.key_polled = False
        self.countdown = 11760
        self.lcd = Lcd()
        self.a = self.f = self.b = self.c = self.d = self.e = self.h = self.l = 0
        self.alt = [0] * 8
        self.ix = self.iy = self.sp = self.pc = 0
        self.iff = False
        self.im = 0
        self.halted = False
        self.interrupts = 0
        self.resets = 0
        self.xtal = [Xtal(), Xtal()]        # Gilt Edition crystal timers 0 and 1
        self.flash_command = 0              # steps of the flash chip's program sequence taken

    # ---------------------------------------------------------------- bus
    def _where(self, addr):
        bank = addr >> 14
        if bank == 0:
            return self.flash, addr
        if bank == 3:
            return self.ram, addr & 0x3FFF
        reg = self.ports[6 if bank == 1 else 7]
        is_ram = reg & (0x80 if self.gilt else 0x40)
        page = reg & (0x7F if self.gilt else 0x3F)
        store = self.ram if is_ram else self.flash
        return store, (page * 0x4000 + (addr & 0x3FFF)) % len(store)

    def rd(self, addr):
        store, off = self._where(addr & 0xFFFF)
        if store is self.flash:
            self.flash_command = 0          # any flash read ends a command sequence
        return store[off]

    def wr(self, addr, v):
        store, off = self._where(addr & 0xFFFF)
        if store is self.ram:
            store[off] = v & 0xFF
            return
        # The flash chip programs a byte after AAh to AAAAh, 55h to 5555h and
        # A0h to AAAAh; it erases the 64 KB sector of an address after AAh,
        # 55h, 80h, AAh, 55h and 30h to that address. Every other write only
        # ends the sequence.
        step, self.flash_command = self.flash_command, 0
        off &= len(self.flash) - 1
        nxt = {(0, 0xAAAA, 0xAA): 1, (1, 0x5555, 0x55): 2, (2, 0xAAAA, 0xA0): 3,
               (2, 0xAAAA, 0x80): 5, (5, 0xAAAA, 0xAA): 6, (6, 0x5555, 0x55): 7}
        if step == 3:
            self.flash[off] = v & 0xFF
        elif step == 7 and v == 0x30:
            start = off & ~0xFFFF
            self.flash[start:start + 0x10000] = b"\xff" * 0x10000
        else:
            self.flash_command = nxt.get((step, off, v), 0)

    def rd16(self, addr):
        return self.rd(addr) | (self.rd(addr + 1) << 8)

    def wr16(self, addr, v):
        self.wr(addr, v)
        self.wr(addr + 1, v >> 8)

    # ---------------------------------------------------------------- link lines
    def pull_line(self, n):
        """The computer pulls line n low; that raises the link interrupt."""
        self.line_level[n] = 0
        self.status |= 0x10

    def release_line(self, n):
        self.line_level[n] = 1

    def inp(self, port):
        if port == 0:
            levels = self.line_level[0] | (self.line_level[1] << 1)
            if self.gilt:
                return levels
            return levels | (self.line_drive[0] << 4) | (self.line_drive[1] << 5)
        if self.gilt and port == 9:
            return self.ports[9]
        if self.gilt and port == 0x0A:
            self.release_line(0)
            self.ports[9] &= 0xE7
            return self.ports[0x0A]
        if port == 1:
            group, bits = self.key >> 8, self.key & 0xFF
            return 0xFF - bits if group & ~self.ports[1] & 0xFF else 0xFF
        if port == 3:
            return (0 if self.on_held else 8) | self.ports[3]
        if port == 4:
            return (self.status & self.ports[3] & 0xF7) | (0 if self.on_held else 8)
        if port in (0x10, 0x12):
            return (0x40 if self.lcd.eight_bit else 0) | (0x20 if self.lcd.on else 0) \
                | (0 if self.lcd.row_mode else 2) | (1 if self.lcd.up else 0)
        if port in (0x11, 0x13):
            return self.lcd.read()
        if port in (6, 7, 0x15):
            return self.ports[port]
        if self.gilt and port in (0x32, 0x35):
            x = self.xtal[(port - 0x32) // 3]
            return x.counter // x.divisor if x.divisor else 0
        if self.gilt and 0x1C <= port <= 0x31:
            return self.ports[port]
        raise Unsupported(f"IN from port {port:02X}")

    def out(self, port, v):
        if port == 0:
            for n in (0, 1):
                self.line_drive[n] = (v >> n) & 1
                self.line_level[n] = 1 - self.line_drive[n]
        elif self.gilt and port == 0x0D:
            self.assist_out = v
            self.ports[9] = (self.ports[9] & 0xDF) | 0x80
        elif port in (1, 5, 6, 7):
            self.ports[port] = v
        elif port in (2, 3):
            if port == 3:
                self.ports[3] = v
            self.status &= ~(v & 0xF7)
            if self.on_held:
                self.status |= 1
        elif port == 4:
            if v & 1:
                raise Unsupported("map mode 1")
            self.ports[4] = v
        elif port == 0x10:
            self.lcd.command(v)
        elif port == 0x11:
            self.lcd.data(v)
        elif self.gilt and (port in (0x14, 0x20) or 0x27 <= port <= 0x2F):
            self.ports[port] = v
        elif self.gilt and 0x21 <= port <= 0x26:
            if self.ports[0x14] & 1:
                self.ports[port] = v
        elif self.gilt and port in (0x30, 0x33):
            self.ports[port] = v
            if not v & 0x40:
                self.xtal[(port - 0x30) // 3].running = False
        elif self.gilt and port in (0x31, 0x32, 0x34, 0x35):
            self.ports[port] = v
            i = (port - 0x30) // 3
            self.xtal[i].program(self.ports[0x30 + 3 * i], self.ports[0x32 + 3 * i],
                                 self.ports[0x20], self.ports[0x2F])
        else:
            raise Unsupported(f"OUT to port {port:02X}")

    # ---------------------------------------------------------------- registers
    def fetch(self):
        v = self.rd(self.pc)
        self.pc = (self.pc + 1) & 0xFFFF
        return v

    def fetch16(self):
        return self.fetch() | (self.fetch() << 8)

    def _hl(self):
        return (self.h << 8) | self.l

    def get_rp(self, p, idx, af=False):
        if p == 0:
            return (self.b << 8) | self.c
        if p == 1:
            return (self.d << 8) | self.e
        if p == 2:
            return self._hl() if idx is None else getattr(self, idx)
        return ((self.a << 8) | self.f) if af else self.sp

    def set_rp(self, p, v, idx, af=False):
        v &= 0xFFFF
        if p == 0:
            self.b, self.c = v >> 8, v & 0xFF
        elif p == 1:
            self.d, self.e = v >> 8, v & 0xFF
        elif p == 2:
            if idx is None:
                self.h, self.l = v >> 8, v & 0xFF
            else:
                setattr(self, idx, v)
        elif af:
            self.a, self.f = v >> 8, v & 0xFF
        else:
            self.sp = v

    def addr_of_m(self, idx, disp):
        return self._hl() if idx is None else (getattr(self, idx) + disp) & 0xFFFF

    def get_r(self, r, idx=None, disp=0):
        if r == 6:
            return self.rd(self.addr_of_m(idx, disp))
        return getattr(self, "bcdehl_a"[r])

    def set_r(self, r, v, idx=None, disp=0):
        if r == 6:
            self.wr(self.addr_of_m(idx, disp), v & 0xFF)
        else:
            setattr(self, "bcdehl_a"[r], v & 0xFF)

    def push(self, v):
        self.sp = (self.sp - 2) & 0xFFFF
        self.wr16(self.sp, v)

    def pop(self):
        v = self.rd16(self.sp)
        self.sp = (self.sp + 2) & 0xFFFF
        return v

    def cond(self, y):
        flag = (Z, C, PV, S)[y >> 1]
        return bool(self.f & flag) == bool(y & 1)

    # ---------------------------------------------------------------- ALU
    def szp(self, v):
        v &= 0xFF
        return (v & S) | (Z if v == 0 else 0) | (PV if _parity(v) else 0)

    def alu(self, y, v):
        a, carry = self.a, self.f & C
        if y in (0, 1):                                   # ADD, ADC
            cin = carry if y == 1 else 0
            r = a + v + cin
            self.f = (r & S) | (Z if r & 0xFF == 0 else 0) | (C if r > 0xFF else 0) \
                | (H if (a & 0xF) + (v & 0xF) + cin > 0xF else 0) \
                | (PV if (~(a ^ v) & (a ^ r) & 0x80) else 0)
            self.a = r & 0xFF
        elif y in (2, 3, 7):                              # SUB, SBC, CP
            cin = carry if y == 3 else 0
            r = a - v - cin
            self.f = (r & S) | (Z if r & 0xFF == 0 else 0) | (C if r < 0 else 0) | N \
                | (H if (a & 0xF) - (v & 0xF) - cin < 0 else 0) \
                | (PV if ((a ^ v) & (a ^ r) & 0x80) else 0)
            if y != 7:
                self.a = r & 0xFF
        else:
            self.a = (a & v if y == 4 else a ^ v if y == 5 else a | v) & 0xFF
            self.f = self.szp(self.a) | (H if y == 4 else 0)

    def rot(self, y, v):
        carry = self.f & C
        if y == 0:
            c, v = v >> 7, (v << 1) | (v >> 7)
        elif y == 1:
            c, v = v & 1, (v >> 1) | ((v & 1) << 7)
        elif y == 2:
            c, v = v >> 7, (v << 1) | carry
        elif y == 3:
            c, v = v & 1, (v >> 1) | (carry << 7)
        elif y == 4:
            c, v = v >> 7, v << 1
        elif y == 5:
            c, v = v & 1, (v >> 1) | (v & 0x80)
        elif y == 7:
            c, v = v & 1, v >> 1
        else:
            raise Unsupported("SLL")
        v &= 0xFF
        self.f = self.szp(v) | (C if c else 0)
        return v

    # ---------------------------------------------------------------- execution
    def step(self):
        """One instruction (or one HALT step), then a due interrupt."""
        self.tstates = 4
        if self.halted:
            self.tstates = 50000
        elif self.gilt and self._limited(self.pc):
            self.reset()
            return
        else:
            self.execute(self.fetch(), None)
        self.countdown -= self.tstates
        if self.countdown <= 0:
            self.status |= 2
            self.countdown += 11760
        for i, x in enumerate(self.xtal):
            if x.count_down(self.tstates):
                self.status |= 0x20 << i
        if self.iff and self.status & self.ports[3]:
            self.iff = False
            if self.im != 1:
                raise Unsupported(f"interrupt in IM {self.im}")
            if self.halted:
                self.halted = False
                self.pc = (self.pc + 1) & 0xFFFF
            self.push(self.pc)
            self.pc = 0x38
            self.interrupts += 1

    def _limited(self, addr):
        """A fetch from a flash page inside the flash limits (ports 22h-24h)."""
        low = (self.ports[0x24] & 1) * 256 + self.ports[0x22]
        high = ((self.ports[0x24] >> 1) & 1) * 256 + self.ports[0x23]
        if not (low or high):
            return False
        store, off = self._where(addr)
        page = off // 0x4000
        return store is self.flash and low <= page <= high and page != 0 and page < 0x7C

    def reset(self):
        """The chip's reset: CPU registers and ports cleared, RAM erased, flash kept."""
        self.resets += 1
        self.ports = bytearray(0x38)
        self.ports[0x15] = 0x33
        self.ports[9] = 0x20
        self.ram[:] = b"\xff" * len(self.ram)
        self.status = 0
        self.xtal = [Xtal(), Xtal()]
        self.a = self.f = self.b = self.c = self.d = self.e = self.h = self.l = 0
        self.alt = [0] * 8
        self.ix = self.iy = self.sp = self.pc = 0
        self.iff = False
        self.im = 0
        self.halted = False

    def execute(self, op, idx):
        x, y, z, p, q = op >> 6, (op >> 3) & 7, op & 7, (op >> 4) & 3, (op >> 3) & 1
        disp = 0

        def m_disp():
            nonlocal disp
            if idx is not None:
                d = self.fetch()
                disp = d - 256 if d > 127 else d

        if op in (0xDD, 0xFD):
            return self.execute(self.fetch(), "ix" if op == 0xDD else "iy")
        if op == 0xCB:
            return self.execute_cb(idx)
        if op == 0xED:
            return self.execute_ed()
        if x == 1:
            if op == 0x76:
                self.halted = True
                self.pc = (self.pc - 1) & 0xFFFF
                return
            if y == 6 or z == 6:
                m_disp()
                if y == 6 and z == 6:
                    raise Unsupported("LD (HL),(HL)")
                # the index forms never replace H or L by the index halves
                src = self.get_r(z, idx, disp) if z == 6 else getattr(self, "bcdehl_a"[z])
                if y == 6:
                    self.set_r(6, src, idx, disp)
                else:
                    setattr(self, "bcdehl_a"[y], src)
                if idx == "iy" and op == 0x7E and disp == 0x33:
                    self.key_polled = True
                return
            if idx is not None:
                raise Unsupported("index register half")
            self.set_r(y, self.get_r(z))
            return
        if x == 2:
            if z == 6:
                m_disp()
            elif idx is not None:
                raise Unsupported("index register half")
            return self.alu(y, self.get_r(z, idx, disp))
        if x == 0:
            if z == 0:
                if y == 0:
                    return
                if y == 1:
                    self.a, self.f, self.alt[6], self.alt[7] = self.alt[7], self.alt[6], self.f, self.a
                    return
                e = self.fetch()
                e = e - 256 if e > 127 else e
                if y == 2:
                    self.b = (self.b - 1) & 0xFF
                    if self.b:
                        self.pc = (self.pc + e) & 0xFFFF
                elif y == 3 or self.cond(y - 4):
                    self.pc = (self.pc + e) & 0xFFFF
                return
            if z == 1:
                if q == 0:
                    return self.set_rp(p, self.fetch16(), idx)
                a, b = self.get_rp(2, idx), self.get_rp(p, idx)
                r = a + b
                self.f = (self.f & (S | Z | PV)) | (C if r > 0xFFFF else 0) \
                    | (H if (a & 0xFFF) + (b & 0xFFF) > 0xFFF else 0)
                return self.set_rp(2, r, idx)
            if z == 2:
                if p in (0, 1):
                    addr = self.get_rp(p, None)
                    if q == 0:
                        self.wr(addr, self.a)
                    else:
                        self.a = self.rd(addr)
                    return
                addr = self.fetch16()
                if p == 2:
                    if q == 0:
                        self.wr16(addr, self.get_rp(2, idx))
                    else:
                        self.set_rp(2, self.rd16(addr), idx)
                elif q == 0:
                    self.wr(addr, self.a)
                else:
                    self.a = self.rd(addr)
                return
            if z == 3:
                return self.set_rp(p, self.get_rp(p, idx) + (1 if q == 0 else -1), idx)
            if z in (4, 5):
                if y == 6:
                    m_disp()
                elif idx is not None:
                    raise Unsupported("index register half")
                v = self.get_r(y, idx, disp)
                r = (v + (1 if z == 4 else -1)) & 0xFF
                self.set_r(y, r, idx, disp)
                self.f = (self.f & C) | (r & S) | (Z if r == 0 else 0) | (N if z == 5 else 0)
                return
            if z == 6:
                if y == 6:
                    m_disp()
                elif idx is not None:
                    raise Unsupported("index register half")
                return self.set_r(y, self.fetch(), idx, disp)
            if y < 4:
                flags = self.f
                self.a = self.rot(y, self.a)
                self.f = (flags & (S | Z | PV)) | (self.f & C)
            elif y == 5:
                self.a ^= 0xFF
                self.f |= H | N
            elif y == 6:
                self.f = (self.f & (S | Z | PV)) | C
            elif y == 7:
                self.f = (self.f & (S | Z | PV)) | (0 if self.f & C else C)
            else:
                raise Unsupported("DAA")
            return
        # x == 3
        if z == 0:
            if self.cond(y):
                self.pc = self.pop()
            return
        if z == 1:
            if q == 0:
                return self.set_rp(p, self.pop(), idx, af=True)
            if p == 0:
                self.pc = self.pop()
            elif p == 1:
                regs = [self.b, self.c, self.d, self.e, self.h, self.l]
                self.b, self.c, self.d, self.e, self.h, self.l = self.alt[:6]
                self.alt[:6] = regs
            elif p == 2:
                self.pc = self.get_rp(2, idx)
            else:
                self.sp = self.get_rp(2, idx)
            return
        if z == 2:
            addr = self.fetch16()
            if self.cond(y):
                self.pc = addr
            return
        if z == 3:
            if y == 0:
                self.pc = self.fetch16()
            elif y == 2:
                self.out(self.fetch(), self.a)
            elif y == 3:
                self.a = self.inp(self.fetch())
            elif y == 4:
                v = self.rd16(self.sp)
                self.wr16(self.sp, self.get_rp(2, idx))
                self.set_rp(2, v, idx)
            elif y == 5:
                self.d, self.e, self.h, self.l = self.h, self.l, self.d, self.e
            else:
                self.iff = y == 7
            return
        if z == 4:
            addr = self.fetch16()
            if self.cond(y):
                self.push(self.pc)
                self.pc = addr
            return
        if z == 5:
            if q == 0:
                return self.push(self.get_rp(p, idx, af=True))
            addr = self.fetch16()
            self.push(self.pc)
            self.pc = addr
            return
        if z == 6:
            return self.alu(y, self.fetch())
        self.push(self.pc)
        self.pc = y * 8

    def execute_cb(self, idx):
        disp = 0
        if idx is not None:
            d = self.fetch()
            disp = d - 256 if d > 127 else d
        op = self.fetch()
        x, y, z = op >> 6, (op >> 3) & 7, op & 7
        if idx is not None and z != 6:
            raise Unsupported("undocumented indexed bit operation")
        v = self.get_r(z, idx, disp)
        if x == 0:
            self.set_r(z, self.rot(y, v), idx, disp)
        elif x == 1:
            self.f = (self.f & C) | H | (0 if v & (1 << y) else Z | PV)
        elif x == 2:
            self.set_r(z, v & ~(1 << y), idx, disp)
        else:
            self.set_r(z, v | (1 << y), idx, disp)

    def execute_ed(self):
        op = self.fetch()
        if op == 0x56:
            self.im = 1
        elif op in (0xB0, 0xB8):                            # LDIR, LDDR
            step = 1 if op == 0xB0 else -1
            while True:
                self.wr((self.d << 8) | self.e, self.rd(self._hl()))
                self.set_rp(2, self._hl() + step, None)
                self.set_rp(1, self.get_rp(1, None) + step, None)
                self.set_rp(0, self.get_rp(0, None) - 1, None)
                if self.get_rp(0, None) == 0:
                    break
            self.f &= ~(H | PV | N)
        elif op & 0xC7 == 0x43:                             # LD (nn),rp / LD rp,(nn)
            p, addr = (op >> 4) & 3, self.fetch16()
            if op & 8:
                self.set_rp(p, self.rd16(addr), None)
            else:
                self.wr16(addr, self.get_rp(p, None))
        elif op & 0xC7 == 0x42:                             # SBC/ADC HL,rp
            p = (op >> 4) & 3
            a, b, cin = self._hl(), self.get_rp(p, None), self.f & C
            r = a - b - cin if op & 8 == 0 else a + b + cin
            self.f = ((r >> 8) & S) | (Z if r & 0xFFFF == 0 else 0) \
                | (C if r < 0 or r > 0xFFFF else 0) | (N if op & 8 == 0 else 0)
            self.set_rp(2, r, None)
        else:
            raise Unsupported(f"ED {op:02X}")

    # ---------------------------------------------------------------- helpers for tests
    def run_until(self, predicate, limit=2_000_000):
        for _ in range(limit):
            self.step()
            if predicate():
                return True
        return False

    def press(self, code, steps=20000):
        """Presses a key the way key playback does: it stays down until the
        firmware has read it, then the machine runs on with it up."""
        self.key_polled = False
        for _ in range(1000):
            self.step()
        self.key = code
        ok = self.run_until(lambda: self.key_polled, limit=200_000)
        self.key = 0
        for _ in range(steps):
            self.step()
        return ok

    def press_on(self, hold_steps=5000):
        self.on_held = True
        self.status |= 1
        for _ in range(hold_steps):
            self.step()
        self.on_held = False
        for _ in range(hold_steps):
            self.step()
