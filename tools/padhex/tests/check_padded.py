#!/usr/bin/env python3
"""Checks a file that padhex rewrote, independently of padhex's own code.

Usage: check_padded.py OUTPUT[,INPUT] ...

OUTPUT is the rewritten file. With INPUT (a copy of the file before padhex ran),
the data of the two are compared as well. For each argument prints "ok" when
every check holds, otherwise its faults on one line separated by "; "; exits 0
when every file passed, else 1.

What a padded application looks like:
- every line is one Intel HEX record ending in CR LF; every record's bytes sum
  to 0 modulo 256;
- each page p = 0, 1, ... opens with the page record ":02000002" + p (4 hex
  digits) + checksum, then data records of 32 bytes at 0x4000, 0x4020, ...
  (the last record of a page may be shorter); every page but the last is full
  (0x4000 bytes); the file ends with ":00000001FF";
- page 0, offsets 2-5, hold L = (bytes of the image) - 6, most significant
  byte first;
- the image length L + 6 is neither 55 mod 64 nor 61 mod 128.
With INPUT: every data byte of the input is unchanged (except the length
field), bytes no record set are 0xFF, the image ends where the input's highest
byte is, or one 0x00 byte later when the input's length was a forbidden one.
"""
import sys

PAGE = 0x4000
RECORD = 32


def forbidden(image_length):
    return image_length % 64 == 55 or image_length % 128 == 61


def parse_record(line, faults, where):
    if not line.startswith(":") or len(line) % 2 != 1:
        faults.append("%s: not a record: %r" % (where, line))
        return None
    try:
        body = bytes.fromhex(line[1:])
    except ValueError:
        faults.append("%s: not hex: %r" % (where, line))
        return None
    if any(c in "abcdef" for c in line):
        faults.append("%s: lower-case hex digits" % where)
    if len(body) < 5 or body[0] != len(body) - 5:
        faults.append("%s: count does not match the record" % where)
        return None
    if sum(body) % 256 != 0:
        faults.append("%s: bad checksum" % where)
    return body[3], (body[1] << 8) | body[2], body[4:-1]


def read_output(path, faults):
    raw = open(path, "rb").read()
    if not raw.endswith(b"\r\n"):
        faults.append("the file does not end in CR LF")
    lines = raw.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    pages = []  # list of bytearrays
    ended = False
    for number, line in enumerate(lines, 1):
        where = "line %d" % number
        if b"\n" in line or b"\r" in line:
            faults.append("%s: line end other than CR LF" % where)
            line = line.replace(b"\r", b"").replace(b"\n", b"")
        text = line.decode("ascii", "replace")
        if ended:
            faults.append("%s: text after the end record" % where)
            continue
        record = parse_record(text, faults, where)
        if record is None:
            continue
        rtype, address, data = record
        if rtype == 1:
            if text != ":00000001FF":
                faults.append("%s: end record is not :00000001FF" % where)
            ended = True
        elif rtype == 2:
            expect = len(pages)
            if address != 0 or len(data) != 2 or (data[0] << 8 | data[1]) != expect:
                faults.append("%s: expected the page record of page %d" % (where, expect))
            if pages and len(pages[-1]) != PAGE:
                faults.append("%s: page %d is not full" % (where, len(pages) - 1))
            pages.append(bytearray())
        elif rtype == 0:
            if not pages:
                faults.append("%s: data before the first page record" % where)
                pages.append(bytearray())
            page = pages[-1]
            if address != PAGE + len(page):
                faults.append("%s: data record at %04X, expected %04X" % (where, address, PAGE + len(page)))
            if len(page) % RECORD != 0:
                faults.append("%s: follows a record shorter than %d bytes" % (where, RECORD))
            if len(data) == 0 or len(data) > RECORD:
                faults.append("%s: data record of %d bytes" % (where, len(data)))
            page.extend(data)
            if len(page) > PAGE:
                faults.append("%s: page %d holds more than 0x4000 bytes" % (where, len(pages) - 1))
        else:
            faults.append("%s: record type %02X" % (where, rtype))
    if not ended:
        faults.append("no end record")
    return pages


def read_input(path):
    """Page images of a hex file, and the (page, offset) of its highest byte."""
    text = open(path, "rb").read().decode("ascii", "replace")
    page, top, data = 0, None, {}
    for line in text.replace("\r", "").split("\n"):
        line = line.strip()
        if not line.startswith(":"):
            continue
        body = bytes.fromhex(line[1:])
        rtype, address = body[3], (body[1] << 8) | body[2]
        if rtype in (1, 3):
            break
        if rtype in (2, 4):
            page = body[5]
        elif rtype == 0:
            for i, b in enumerate(body[4:-1]):
                where = (page, address + i - PAGE)
                data[where] = b
                if top is None or where > top:
                    top = where
    return data, top


def check(output, input_path=None):
    faults = []
    pages = read_output(output, faults)
    if not pages or not pages[0]:
        faults.append("no data")
        return faults
    image = b"".join(pages)
    if len(image) < 6:
        faults.append("image shorter than its header")
        return faults
    length = int.from_bytes(image[2:6], "big")
    if length != len(image) - 6:
        faults.append("length field %08X, image holds %08X bytes behind the header" %
                      (length, len(image) - 6))
    if forbidden(len(image)):
        faults.append("image length %d is 55 mod 64 or 61 mod 128" % len(image))
    if input_path:
        data, top = read_input(input_path)
        want_end = top[0] * PAGE + top[1] + 1
        if forbidden(want_end):
            want_end += 1
        if len(image) != want_end:
            faults.append("image holds %d bytes, expected %d" % (len(image), want_end))
        for at in range(len(image)):
            where = (at // PAGE, at % PAGE)
            if where[0] == 0 and 2 <= where[1] < 6:
                continue
            if where in data:
                want = data[where]
            elif at == want_end - 1 and at == top[0] * PAGE + top[1] + 1:
                want = 0x00  # the added byte
            else:
                want = 0xFF
            if image[at] != want:
                faults.append("page %d offset %04X: %02X, expected %02X" % (where[0], where[1], image[at], want))
                break
    return faults


def main():
    if len(sys.argv) < 2:
        print(__doc__.splitlines()[2])
        return 2
    failed = False
    for spec in sys.argv[1:]:
        output, _, input_path = spec.partition(",")
        faults = check(output, input_path or None)
        print("; ".join(faults) if faults else "ok")
        failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
