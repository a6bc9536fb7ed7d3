#!/usr/bin/env python3
"""Verifies a signature file that appseal wrote, from the mathematics alone.

Usage: verify_sig.py KEYFILE,INFILE,SIGFILE[,EXCLUDE] ...

KEYFILE holds n, p, q as key lines (hex count, then that many hex digit pairs,
least significant first); only n is used. INFILE is hashed as appseal hashes
it: binary (the raw bytes, less the last EXCLUDE + 1 when EXCLUDE is given) or,
when the path holds ".hex" and not ".bin", Intel HEX (the data bytes of every
type-00 record in file order). Prints "ok" and exits 0 when the signature
holds; otherwise prints the fault and exits 1. Each argument is one signature
to check; one line is printed for each.

The signature: s (count byte, digits least significant first), then f (count
byte 0, or 1 and a code). With D the digest read as a little-endian number and
m = 256 D + 0x01, s must satisfy s^2 = v (mod n) for
  f = 0: v = m,  f = 1: v = n - m,  f = 2: v = 2m mod n,  f = 3: v = n - (2m mod n),
and n / 2 < s < n.
"""
import hashlib
import sys

LOW_BYTE = 0x01


def key_number(line):
    line = line.rstrip("\r\n")
    count = int(line[0:2], 16)
    digits = bytes.fromhex(line[2:])
    if len(digits) != count:
        raise ValueError("key line length")
    return int.from_bytes(digits, "little")


def hex_data(text):
    data = bytearray()
    at = 0
    while True:
        at = text.find(b":", at)
        if at < 0:
            return bytes(data)
        count, rtype = int(text[at + 1:at + 3], 16), int(text[at + 7:at + 9], 16)
        if rtype == 0:
            data += bytes.fromhex(text[at + 9:at + 9 + 2 * count].decode())
        at += 1


def digest_of(path, exclude):
    raw = open(path, "rb").read()
    if ".bin" not in path and ".hex" in path:
        return hashlib.md5(hex_data(raw)).digest()
    if exclude is not None:
        raw = raw[:len(raw) - (exclude + 1)]
    return hashlib.md5(raw).digest()


def verify(key_path, in_path, sig_path, exclude=None):
    with open(key_path) as k:
        n = key_number(k.readline())
    sig = open(sig_path, "rb").read()
    if not sig:
        return "empty signature file"
    s_count = sig[0]
    s = int.from_bytes(sig[1:1 + s_count], "little")
    rest = sig[1 + s_count:]
    if rest == b"\x00":
        f = 0
    elif len(rest) == 2 and rest[0] == 1 and 1 <= rest[1] <= 3:
        f = rest[1]
    else:
        return "f field malformed: %s" % rest.hex()
    if s_count and sig[s_count] == 0:
        return "s has a zero top digit"
    m = int.from_bytes(digest_of(in_path, exclude), "little") * 256 + LOW_BYTE
    v = {0: m, 1: n - m, 2: 2 * m % n, 3: n - 2 * m % n}[f]
    if s * s % n != v:
        return "s^2 mod n does not match the digest (f = %d)" % f
    if not n // 2 < s < n:
        return "s is not the larger root below n"
    return None


def main():
    if len(sys.argv) < 2:
        print("usage: verify_sig.py KEYFILE,INFILE,SIGFILE[,EXCLUDE] ...")
        return 2
    failed = False
    for spec in sys.argv[1:]:
        parts = spec.split(",")
        if len(parts) not in (3, 4):
            print("bad argument: %s" % spec)
            failed = True
            continue
        exclude = int(parts[3]) if len(parts) == 4 else None
        fault = verify(parts[0], parts[1], parts[2], exclude)
        print(fault or "ok")
        failed = failed or fault is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
