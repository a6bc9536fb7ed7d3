#!/usr/bin/env python3
"""Renders a 1024-byte LCD picture (64 lines of 16 bytes, bit 7 leftmost) as a
PNG at 4x scale in the LCD's own colours, so a golden screen can be looked at.

    lcd_to_png.py boot_QWK5Plus.lcd boot_QWK5Plus.png
"""
import struct
import sys
import zlib

ON, OFF, SCALE = (0, 0, 0), (189, 195, 181), 4


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(src, dst):
    picture = open(src, "rb").read()
    if len(picture) != 1024:
        sys.exit(f"{src}: {len(picture)} bytes, not 1024")
    rows = []
    for y in range(64):
        line = bytearray()
        for x in range(128):
            dot = (picture[y * 16 + x // 8] >> (7 - x % 8)) & 1
            line += bytes(ON if dot else OFF) * SCALE
        rows += [b"\0" + bytes(line)] * SCALE
    header = struct.pack(">IIBBBBB", 128 * SCALE, 64 * SCALE, 8, 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")
    open(dst, "wb").write(png)


if __name__ == "__main__":
    main(*sys.argv[1:3])
