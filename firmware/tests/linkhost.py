"""The computer's side of the link port, as the simulator drives it, for the
stand-in machine: every wait tests its condition, otherwise runs one machine
step and tests again, until it holds or the wait's step limit is used up.
Between calls the machine does not run, as with a link module that writes a
packet and then reads the answer.

Two lines (QW-K5 Plus, QW-K3), bits least significant first:
  send a 1: pull line 1, wait for line 0 low (6000000 steps), release line 1,
            wait for line 0 high (600000)
  send a 0: the same with the lines swapped (600000 steps each)
  receive:  wait for a low line (600000), the bit is line 0's level, answer on
            the other line, wait until the lines are not both low (600000),
            release the answer; after eight bits nine more steps
Link assist (Gilt Edition, ports 9, 0Ah, 0Dh):
  send:     wait while port 9 bit 4 is set, put the byte in port 0Ah, pull
            line 0, set port 9 bits 3 and 4, run until the calculator has read
            it; the simulator allows 5000 ms, this stand-in a step limit
  receive:  up to 199999 times read port 9, take latch 0Dh once bit 5 is
            clear (port 9 := value AND 5Fh OR 20h), else step
"""

BIT1_ANSWER_STEPS = 6_000_000
LINE_STEPS = 600_000
AFTER_BYTE_STEPS = 9
ASSIST_RECEIVE_STEPS = 199_999
ASSIST_SEND_STEPS = 2_000_000       # stands in for the simulator's 5000 ms


class LinkHost:
    def __init__(self, machine, scale=1.0):
        """scale shrinks every step limit, for tests that expect a byte to fail."""
        self.m = machine
        self.scale = scale
        self.steps = 0

    def _limit(self, steps):
        return max(1, int(steps * self.scale))

    def _wait(self, condition, steps):
        for _ in range(self._limit(steps)):
            if condition():
                return True
            self.m.step()
            self.steps += 1
        return condition()

    def _run(self, steps):
        for _ in range(steps):
            self.m.step()
            self.steps += 1

    def _low(self, n):
        return self.m.line_level[n] == 0

    # ---------------------------------------------------------------- bytes
    def send_byte(self, value):
        if self.m.gilt:
            return self._send_assisted(value)
        for i in range(8):
            bit = (value >> i) & 1
            mine, theirs = (1, 0) if bit else (0, 1)
            self.m.pull_line(mine)
            if not self._wait(lambda: self._low(theirs), BIT1_ANSWER_STEPS if bit else LINE_STEPS):
                return False
            self.m.release_line(mine)
            if not self._wait(lambda: not self._low(theirs), LINE_STEPS):
                return False
        return True

    def receive_byte(self):
        """The byte, or None when it did not come."""
        if self.m.gilt:
            return self._receive_assisted()
        value = 0
        for i in range(8):
            if not self._wait(lambda: self._low(0) or self._low(1), LINE_STEPS):
                return None
            bit = self.m.line_level[0]
            answer = 1 if self._low(0) else 0
            self.m.pull_line(answer)
            if not self._wait(lambda: not (self._low(0) and self._low(1)), LINE_STEPS):
                return None
            self.m.release_line(0 if self._low(0) else 1)
            value |= bit << i
        self._run(AFTER_BYTE_STEPS)
        return value

    def _send_assisted(self, value):
        m = self.m
        if not self._wait(lambda: not m.ports[9] & 0x10, ASSIST_SEND_STEPS):
            return False
        m.ports[0x0A] = value
        m.pull_line(0)
        m.ports[9] |= 0x18
        return self._wait(lambda: not m.ports[9] & 0x18, ASSIST_SEND_STEPS)

    def _receive_assisted(self):
        m = self.m
        for _ in range(self._limit(ASSIST_RECEIVE_STEPS)):
            status = m.inp(9)
            if not status & 0x20:
                m.ports[9] = (status & 0x5F) | 0x20
                return m.assist_out
            m.step()
            self.steps += 1
        return None

    # ---------------------------------------------------------------- runs of bytes
    def send(self, data):
        """Sends the bytes in order; the number the calculator took."""
        for count, value in enumerate(data):
            if not self.send_byte(value):
                return count
        return len(data)

    def receive(self, count):
        """Up to count bytes, fewer when one did not come."""
        out = bytearray()
        for _ in range(count):
            value = self.receive_byte()
            if value is None:
                break
            out.append(value)
        return bytes(out)
