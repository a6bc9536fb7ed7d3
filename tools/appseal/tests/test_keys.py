"""Throw-away Rabin-Williams test keys for appseal's reference tables: primes
p = 3 and q = 7 (mod 8) found with Miller-Rabin, drawn from the caller's
seeded random generator so that every table is reproducible."""


class KeyMaker:
    def __init__(self, rng):
        self.rng = rng

    def is_prime(self, n):
        if n < 2:
            return False
        for sp in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
            if n % sp == 0:
                return n == sp
        d, s = n - 1, 0
        while d % 2 == 0:
            d //= 2
            s += 1
        for _ in range(40):
            a = self.rng.randrange(2, n - 1)
            x = pow(a, d, n)
            if x in (1, n - 1):
                continue
            for _ in range(s - 1):
                x = x * x % n
                if x == n - 1:
                    break
            else:
                return False
        return True

    def prime(self, bits, residue):
        while True:
            c = self.rng.getrandbits(bits) | (1 << (bits - 1))
            c = c - (c % 8) + residue
            if c.bit_length() == bits and self.is_prime(c):
                return c

    def key(self, nbits, pbits):
        while True:
            p = self.prime(pbits, 3)
            q = self.prime(nbits - pbits, 7)
            n = p * q
            if n.bit_length() == nbits:
                return n, p, q
