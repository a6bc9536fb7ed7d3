#!/usr/bin/env python3
"""Turns an assembled flash application or RAM program into the files a user
loads into the workbench, and checks them. The build makes the firmware's
examples with it, and it serves your own the same way (firmware/README.md,
"Writing a program or an application").

  qwexample.py app --bin A.bin --labels A.lbl --list A.lst --out DIR/stem --api F.asm [--api F2.asm]
      A one-page application assembled at 4000h, its header first. Needs
      --bin, --labels and --list (z80asm's -o, --label= and --list= files),
      --out and --api. Writes, its header's length field set as Padhex sets
      it: stem.hex (Intel HEX, page-record form), stem.q5k and stem.k3k (the
      flash-application file of each model family), stem.sym (its labels)
      and stem.sld (debug records: the code, the source names, the line
      table and the labels).
  qwexample.py program --bin P.bin --labels P.lbl --name NAME --out DIR/stem --api F.asm [--api F2.asm]
      A RAM program assembled at progStart, its first label "start". Needs
      --bin, --labels (z80asm's -o and --label= files), --name (the
      variable's name, 1 to 8 characters), --out and --api. Writes the
      program variable, whose bytes begin with the assembly mark: stem.q5p
      (QW-K5 Plus family) and stem.q3p (QW-K3), and stem.sym (its labels).

--api names the interface file the code was assembled against
(build/firmware/QWK5Plus_api.asm); each further --api file must name the
same values, so that one binary serves every model. SOURCE_DATE_EPOCH, when
set, dates the application files (else today).
"""
import argparse
import datetime
import os
import re
import sys

import qwfw

APP_ORIGIN = 0x4000
PAGE_SIZE = 0x4000
FLASH_SIGNATURE = b"**QWFL**"
K5_MACHINE, K3_MACHINE = 0x73, 0x74
APP_TYPE = 0x24
PROGRAM = 0x05
ASM_MARK = bytes([0xBB, 0x6D])


class ExampleError(Exception):
    pass


# ---------------------------------------------------------------- application image

def padded_image(binary):
    """The image with its header length set: L = image length - 6, one zero
    byte added when the image length would end on a residue the signing tools
    avoid (length mod 64 = 55 or mod 128 = 61), L big-endian at offsets 2-5."""
    image = bytearray(binary)
    if len(image) < 6 or image[0] != 0x80 or image[1] & 0xF0:
        raise ExampleError("the application does not begin with its header")
    while len(image) % 64 == 55 or len(image) % 128 == 61:
        image.append(0)
    if len(image) > PAGE_SIZE:
        raise ExampleError(f"the application is {len(image)} bytes; the example has one page")
    image[2:6] = (len(image) - 6).to_bytes(4, "big")
    return bytes(image)


def app_hex_text(image):
    lines = [qwfw.page_record(0)]
    for offset in range(0, len(image), qwfw.RECORD_BYTES):
        lines.append(qwfw.hex_record(APP_ORIGIN + offset, 0x00, image[offset:offset + qwfw.RECORD_BYTES]))
    lines.append(":00000001FF")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def flash_file(name, date, machine, text):
    """The flash-application file: the 78-byte header, then the HEX text."""
    header = bytearray(FLASH_SIGNATURE)
    header += bytes([0, 0, 1, 0x88, date.month, date.day, 0x14, date.year & 0xFF, 8])
    encoded = name.encode("ascii")[:30]
    header += encoded + bytes(31 - len(encoded))
    header += bytes([machine, APP_TYPE]) + bytes(24)
    header += len(text).to_bytes(4, "little")
    assert len(header) == 78
    return bytes(header) + text


# ---------------------------------------------------------------- labels, listing

def image_labels(labels, start, end):
    """The example's own labels that name an address of its image, by address
    (the firmware's interface names are not its labels)."""
    return sorted(((v, n) for n, v in labels.items() if start <= v < end and n not in qwfw.API_NAMES),
                  key=lambda vn: (vn[0], vn[1]))


def sym_text(named):
    return "".join(f"{name} X{value:04X}\r\n" for value, name in named).encode("ascii")


_LIST_LINE = re.compile(r"^([0-9a-f]{4})((?: [0-9a-f]{2})*| \.\.)?\t+(.*)$")
_INCLUDE = re.compile(r"^\s*include\s+'([^']+)'", re.IGNORECASE)


def listing_lines(text):
    """(source names, [(file index, line number, address)]) of the lines that
    put bytes into the image, from z80asm's listing: "# File" opens the file
    given on the command line, an include line the file it names, "# End of
    file" closes the innermost; every other line is the next source line."""
    names, stack, lines = [], [], []

    def open_file(path):
        names.append(os.path.basename(path.strip()))
        stack.append([len(names) - 1, 0])

    for raw in text.split("\n"):
        if raw.startswith("# File "):
            open_file(raw[len("# File "):])
            continue
        if raw.startswith("# End of file"):
            if not stack:
                raise ExampleError("the listing closes a file it never opened")
            stack.pop()
            continue
        m = _LIST_LINE.match(raw)
        if not m or not stack:
            continue
        stack[-1][1] += 1
        if m.group(2):
            lines.append((stack[-1][0], stack[-1][1], int(m.group(1), 16)))
        include = _INCLUDE.match(m.group(3))
        if include:
            open_file(include.group(1))
    return names, lines


def sld_bytes(image, origin, names, lines, named):
    """Debug records as the module loader reads them (little-endian):
    F0 names header (count, block size), F1 the source names, F2 line table
    (0, entries), E3 the lines (file index, line, address), FA symbol table
    (count, 0), EB the symbols (kind 0 = label, file index 0, address, the
    address again as 32 bits, name), then E0 code records of 256 bytes at
    most (length, address, bytes). No tag that makes the loader ask."""
    out = bytearray()
    block = b"".join(n.encode("ascii") + b"\0" for n in names)
    out += bytes([0xF0]) + len(names).to_bytes(2, "little") + len(block).to_bytes(4, "little")
    out += bytes([0xF1]) + block
    out += bytes([0xF2]) + (0).to_bytes(2, "little") + len(lines).to_bytes(4, "little")
    out += bytes([0xE3]) + len(lines).to_bytes(2, "little")
    for index, number, address in lines:
        out += bytes([index]) + number.to_bytes(2, "little") + address.to_bytes(4, "little")
    out += bytes([0xFA]) + len(named).to_bytes(2, "little") + (0).to_bytes(4, "little")
    out += bytes([0xEB]) + len(named).to_bytes(2, "little")
    for value, name in named:
        out += bytes([0, 0]) + value.to_bytes(2, "little") + value.to_bytes(4, "little")
        out += name.encode("ascii") + b"\0"
    for offset in range(0, len(image), 256):
        chunk = image[offset:offset + 256]
        out += bytes([0xE0]) + len(chunk).to_bytes(2, "little") + (origin + offset).to_bytes(4, "little") + chunk
    return bytes(out)


# ---------------------------------------------------------------- variable files

def variable_file(k3, type_byte, name, data, comment):
    """A one-variable file: QW-K5 Plus "**QWK5F*" with a 15-byte entry header,
    QW-K3 "**QWK3**" with a 13-byte one; 55-byte file header, the entry, and
    the 16-bit sum of the entry bytes."""
    field = name.encode("ascii")
    if not 1 <= len(field) <= 8:
        raise ExampleError(f"the name {name!r} does not fit a variable's name field")
    field += bytes(8 - len(field))
    size = len(data).to_bytes(2, "little")
    if k3:
        entry = bytes([11, 0]) + size + bytes([type_byte]) + field
    else:
        entry = bytes([13, 0]) + size + bytes([type_byte]) + field + bytes([0, 0])
    entry += size + data
    text = comment.encode("ascii")[:42]
    header = (b"**QWK3**" if k3 else b"**QWK5F*") + bytes([0x1A, 0x0A, 0x00]) + text + bytes(42 - len(text))
    header += len(entry).to_bytes(2, "little")
    return header + entry + (sum(entry) & 0xFFFF).to_bytes(2, "little")


# ---------------------------------------------------------------- commands

def check_interfaces(paths):
    values = [qwfw.read_api(read(p, text=True)) for p in paths]
    for path, v in zip(paths[1:], values[1:]):
        if v != values[0]:
            raise ExampleError(f"{path} names other values than {paths[0]}: one binary cannot serve both")


def read(path, text=False):
    with open(path, "r" if text else "rb", **({"encoding": "ascii", "newline": ""} if text else {})) as f:
        return f.read()


def build_date():
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).date()
    return datetime.date.today()


def make_app(args):
    image = padded_image(read(args.bin))
    found, name, pages = qwfw.parse_app_header(image)
    if not found or pages != 1:
        raise ExampleError("the header names no application of one page")
    labels = qwfw.read_labels(args.labels)
    named = image_labels(labels, APP_ORIGIN, APP_ORIGIN + len(image))
    if not named or named[0][0] <= APP_ORIGIN:
        raise ExampleError("the application has no label behind its header")
    names, lines = listing_lines(read(args.listing, text=True))
    text = app_hex_text(image)
    date = build_date()
    return {
        ".hex": text,
        ".q5k": flash_file(name, date, K5_MACHINE, text),
        ".k3k": flash_file(name, date, K3_MACHINE, text),
        ".sym": sym_text(named),
        ".sld": sld_bytes(image, APP_ORIGIN, names, lines, named),
    }


def make_program(args):
    code = read(args.bin)
    labels = qwfw.read_labels(args.labels)
    origin = qwfw.read_api(read(args.api[0], text=True))["progStart"]
    if labels.get("start") != origin:
        raise ExampleError("the program does not start at progStart")
    data = ASM_MARK + code
    data = len(data).to_bytes(2, "little") + data
    comment = f"Assembly program {args.name}"
    return {
        ".q5p": variable_file(False, PROGRAM, args.name, data, comment),
        ".q3p": variable_file(True, PROGRAM, args.name, data, comment),
        ".sym": sym_text(image_labels(labels, origin, origin + len(code))),
    }


def main(argv):
    parser = argparse.ArgumentParser(prog="qwexample.py", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["app", "program"], help="what the binary is")
    parser.add_argument("--bin", required=True, help="the assembled code (z80asm -o)")
    parser.add_argument("--labels", required=True, help="its label list (z80asm --label=)")
    parser.add_argument("--list", dest="listing", help="app only: its listing (z80asm --list=)")
    parser.add_argument("--name", help="program only: the variable's name")
    parser.add_argument("--out", required=True, help="the output files' path without extension")
    parser.add_argument("--api", action="append", required=True, help="the interface file (repeatable)")
    args = parser.parse_args(argv)
    try:
        check_interfaces(args.api)
        if args.kind == "app":
            if not args.listing:
                raise ExampleError("an application needs its listing (--list)")
            files = make_app(args)
        else:
            if not args.name:
                raise ExampleError("a program needs its name (--name)")
            files = make_program(args)
        for extension, data in files.items():
            qwfw.write_atomically(args.out + extension, data)
    except (ExampleError, qwfw.CheckError, OSError, UnicodeError, KeyError) as bad:
        print(f"qwexample: {bad}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
