#!/usr/bin/env python3
"""Turns the assembled firmware into the files the workbench loads, and checks them.

  qwfw.py build --bin FW.bin --labels FW.lbl --hex OUT.hex --inc OUT.INC --api OUT.asm --title TEXT
      writes the Intel HEX operating-system image, the symbol include file and
      the programming interface for z80asm, then runs every check below.
  qwfw.py check --bin FW.bin --labels FW.lbl --hex OUT.hex --inc OUT.INC [--api OUT.asm]
      re-reads finished files and checks them (the CTest test runs this).

Checks: HEX records (form, checksums, CR LF line ends, page records, address
windows, end record) and that they hold exactly the binary; the image does not
start like an application header; the include file's symbol section parses, the
way the debugger reads it, into exactly the exported labels; the code area
decodes into documented Z80 instructions only; the keypad-poll read is there;
the routine table for programs sits at its fixed addresses; the interface file
holds exactly the interface's names.
"""

import argparse
import os
import re
import sys
import tempfile

import z80decode

PAGE_SIZE = 0x4000
RECORD_BYTES = 32
SECTION_START = ";SYMBOLIC_DEBUG_START"
SECTION_END = ";SYMBOLIC_DEBUG_END"
MAX_INC_LINE = 254
KEYPAD_POLL = bytes([0xFD, 0x7E, 0x33])   # LD A,(IY+33h)

# The routines programs and applications call, in the order of the firmware's
# table at FW_TABLE_START: every entry is one JP, and an entry never moves.
FW_TABLE_START = 0x0060
FW_TABLE = ("fw_put_glyph", "fw_put_string", "fw_pad_line", "fw_put_decimal", "fw_clear_screen",
            "fw_key_wait", "fw_key_read", "fw_key_char", "fw_div_hl_10", "fw_app_page")
# What a program may use besides the table: the interface file for z80asm.
API_NAMES = FW_TABLE + ("progStart", "scratchRam", "SCRATCH_SIZE", "sysFlags", "tickCount", "runPage",
                        "INVERSE", "TEXT_COLUMNS", "ACT_ENTER", "ACT_CLEAR", "ACT_DEL", "ACT_LEFT",
                        "ACT_RIGHT", "ACT_UP", "ACT_DOWN")


class CheckError(Exception):
    pass


# ---------------------------------------------------------------- label list

_LABEL_LINE = re.compile(r"^([A-Za-z_][A-Za-z0-9_.]*):\s+equ\s+\$([0-9A-Fa-f]+)\s*$")


def read_labels(path):
    """Reads the assembler's label list ("name:<tab>equ $hhhh" per line)."""
    labels = {}
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip():
                continue
            m = _LABEL_LINE.match(line)
            if not m:
                raise CheckError(f"{path}:{number}: unreadable label line {line!r}")
            labels[m.group(1)] = int(m.group(2), 16)
    return labels


def is_constant(name, value):
    """ALL_CAPS names are constants (ports, key codes, sizes) unless they name RAM."""
    return name.upper() == name and value < 0x8000


def exported_symbols(labels):
    return {n: v for n, v in labels.items() if not is_constant(n, v)}


# ---------------------------------------------------------------- Intel HEX

def hex_record(address, rtype, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + body.hex().upper() + f"{checksum:02X}"


def page_record(page):
    return hex_record(0, 0x02, [0, page])


def image_to_hex(image):
    """The page-record form: a page record, then 32-byte data records; page 0
    at its own addresses 0000-3FFF, every other page in the 4000-7FFF window."""
    lines = []
    for page_start in range(0, len(image), PAGE_SIZE):
        page = page_start // PAGE_SIZE
        lines.append(page_record(page))
        window = 0 if page == 0 else 0x4000
        chunk = image[page_start:page_start + PAGE_SIZE]
        for offset in range(0, len(chunk), RECORD_BYTES):
            lines.append(hex_record(window + offset, 0x00, chunk[offset:offset + RECORD_BYTES]))
    lines.append(":00000001FF")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def parse_hex(text):
    """Strict reader of the page-record form; returns {flash offset: byte}."""
    if not isinstance(text, bytes):
        raise TypeError("bytes expected")
    lines = text.split(b"\r\n")
    if lines[-1] != b"":
        raise CheckError("the HEX text does not end with CR LF")
    lines = lines[:-1]
    memory = {}
    page = None
    ended = False
    for number, raw in enumerate(lines, 1):
        where = f"HEX line {number}"
        if ended:
            raise CheckError(f"{where}: text after the end record")
        if b"\n" in raw or b"\r" in raw:
            raise CheckError(f"{where}: line end is not CR LF")
        if not re.fullmatch(rb":[0-9A-F]{10,}", raw) or len(raw) % 2 == 0:
            raise CheckError(f"{where}: not an upper-case Intel HEX record")
        body = bytes.fromhex(raw[1:].decode("ascii"))
        count, address, rtype = body[0], (body[1] << 8) | body[2], body[3]
        data = body[4:-1]
        if len(data) != count:
            raise CheckError(f"{where}: byte count {count} but {len(data)} data bytes")
        if sum(body) & 0xFF:
            raise CheckError(f"{where}: checksum mismatch")
        if rtype == 0x01:
            if count or address:
                raise CheckError(f"{where}: malformed end record")
            ended = True
        elif rtype == 0x02:
            if count != 2 or address != 0 or data[0] != 0:
                raise CheckError(f"{where}: malformed page record")
            page = data[1]
            if page >= 31:
                raise CheckError(f"{where}: page {page} is beyond what loaders accept")
        elif rtype == 0x00:
            if page is None:
                raise CheckError(f"{where}: data before the first page record")
            low, high = (0x0000, 0x3FFF) if page == 0 else (0x4000, 0x7FFF)
            if address < low or address + count - 1 > high:
                raise CheckError(f"{where}: data outside the address window of page {page}")
            for i, byte in enumerate(data):
                offset = page * PAGE_SIZE + (address & 0x3FFF) + i
                if offset in memory:
                    raise CheckError(f"{where}: flash offset {offset:#x} written twice")
                memory[offset] = byte
        else:
            raise CheckError(f"{where}: record type {rtype:02X} is not used in OS images")
    if not ended:
        raise CheckError("the HEX text has no end record")
    return memory


# ---------------------------------------------------------------- application header

def parse_app_header(data):
    """The loader's application-header walk; returns (found, name, pages)."""
    name, pages, found, i = "", 1, False, 0
    limit = min(128, len(data))
    while i + 1 < limit:
        ident = (data[i] << 8) | data[i + 1]
        i += 2
        kind, n = ident & 0x7FF0, ident & 0x0F
        if kind in (0x00, 0x70):
            i += 4
        elif kind == 0x40:
            name = bytes(data[i:i + n]).decode("latin-1")
            found = True
            i += n
        elif kind == 0x80:
            if i < len(data):
                pages = data[i]
            i += n
        elif kind in (0x10, 0x20, 0x30, 0x50, 0x60, 0x90):
            i += n
        else:
            break
    return found, name, pages


# ---------------------------------------------------------------- include file

def inc_name(name):
    # The debugger drops one leading underscore; give it one to drop.
    return "_" + name if name.startswith("_") else name


def inc_value(value):
    text = f"{value:04X}h"
    return "0" + text if text[0] in "ABCDEF" else text


def make_inc(labels, title, source):
    """The assembler include file: constants first, then the symbol section."""
    out = [f"; {title}", f"; Generated by qwfw.py from {source}; do not edit.",
           "; Symbols between the two marker lines are the entry points and RAM",
           "; locations the debugger names in its disassembly.", ""]
    constants = sorted((n, v) for n, v in labels.items() if is_constant(n, v))
    for name, value in constants:
        out.append(f"{name} equ {inc_value(value)}")
    out += ["", SECTION_START]
    # The debugger keeps the last name of a value: put ALL_CAPS names first
    # so that a routine's or variable's own name wins over a marker's.
    order = lambda kv: (kv[1], kv[0].upper() != kv[0], kv[0])
    for name, value in sorted(exported_symbols(labels).items(), key=order):
        out.append(f"{inc_name(name)} equ {inc_value(value)}")
    out += [SECTION_END, ""]
    return "\n".join(out)


def _scan_hex(text):
    m = re.match(r"(?:0[xX])?([0-9A-Fa-f]+)", text)
    return int(m.group(1), 16) if m else None


def read_inc_symbols(text):
    """Reads the symbol section the way the debugger does; returns {name: value}."""
    symbols = {}
    inside = False
    starts = ends = 0
    for line in text.split("\n"):
        if len(line) > MAX_INC_LINE:
            raise CheckError(f"include line longer than {MAX_INC_LINE} characters: {line[:40]}...")
        if line == SECTION_START:
            inside, starts = True, starts + 1
            continue
        if line == SECTION_END:
            inside, ends = False, ends + 1
            continue
        if not inside or not line or line.startswith(";"):
            continue
        at = line.find("equ")
        if at < 0:
            at = line.find("EQU")
        if at < 0:
            continue
        name = line[:at].strip()
        if name.startswith("_"):
            name = name[1:]
        rest = line[at + 3:]
        if not rest:
            continue
        value = _scan_hex(rest.split(";", 1)[0].strip())
        if value is None:
            continue
        symbols[name] = value
    if starts != 1 or ends != 1:
        raise CheckError("the include file needs exactly one symbol section")
    return symbols


# ---------------------------------------------------------------- programming interface

def make_api(labels, title):
    """The interface names in z80asm's own form ("name: equ value")."""
    out = [f"; {title}", "; Generated by qwfw.py; do not edit. Include it in a program or an",
           "; application assembled with z80asm. firmware/README.md, \"Writing a program",
           "; or an application\", tells what each routine takes and keeps.", ""]
    for name in API_NAMES:
        out.append(f"{name}: equ {inc_value(labels[name])}")
    return "\n".join(out) + "\n"


_API_LINE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*): equ (0?[0-9A-F]{4,5})h$")


def read_api(text):
    """{name: value} of an interface file."""
    names = {}
    for line in text.split("\n"):
        if not line or line.startswith(";"):
            continue
        m = _API_LINE.match(line)
        if not m:
            raise CheckError(f"unreadable interface line {line!r}")
        names[m.group(1)] = int(m.group(2), 16)
    return names


# ---------------------------------------------------------------- checks

def check_all(image, labels, hex_text, inc_text, api_text=None):
    problems = []

    def need(label):
        if label not in labels:
            raise CheckError(f"label {label} is missing from the label list")
        return labels[label]

    if len(image) > PAGE_SIZE:
        problems.append(f"the firmware is {len(image)} bytes; it must fit flash page 0")
    try:
        memory = parse_hex(hex_text)
        expected = {i: b for i, b in enumerate(image)}
        if memory != expected:
            problems.append("the HEX records do not hold exactly the assembled binary")
    except CheckError as bad:
        problems.append(str(bad))

    found, name, _ = parse_app_header(image)
    if found:
        problems.append(f"the image starts like an application header (name {name!r})")

    code_end = need("code_end")
    for address, text in z80decode.sweep(image, 0, min(code_end, len(image))):
        problems.append(f"{address:04X}: {text}")

    for i, name in enumerate(FW_TABLE):
        address = FW_TABLE_START + 3 * i
        if labels.get(name) != address:
            problems.append(f"{name} is not at {address:04X}h, where programs call it")
        elif image[address] != 0xC3:
            problems.append(f"{name} is not a JP")
    if api_text is not None:
        try:
            if read_api(api_text) != {n: need(n) for n in API_NAMES}:
                problems.append("the interface file does not hold exactly the interface's names")
        except CheckError as bad:
            problems.append(str(bad))

    poll = need("keypad_poll_read")
    if image[poll:poll + 3] != KEYPAD_POLL:
        problems.append("the keypad-poll read is not LD A,(IY+33h) at keypad_poll_read")
    if not poll < code_end:
        problems.append("keypad_poll_read lies outside the code area")

    expected_symbols = {n: v for n, v in exported_symbols(labels).items()}
    for name in expected_symbols:
        if "equ" in name or "EQU" in name:
            problems.append(f"symbol {name} contains 'equ'; the debugger would cut its name")
    try:
        got = read_inc_symbols(inc_text)
        if got != expected_symbols:
            missing = sorted(set(expected_symbols) - set(got))
            wrong = sorted(n for n in got if expected_symbols.get(n) != got[n])
            problems.append(f"include symbols differ from the labels (missing {missing[:5]}, wrong {wrong[:5]})")
    except CheckError as bad:
        problems.append(str(bad))
    return problems


# ---------------------------------------------------------------- files

def write_atomically(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".tmp-")
    mask = os.umask(0)
    os.umask(mask)
    try:
        os.fchmod(fd, 0o666 & ~mask)            # as a plain write would leave it
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def _read(path, binary=True):
    with open(path, "rb" if binary else "r", **({} if binary else {"encoding": "ascii", "newline": ""})) as f:
        return f.read()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("command", choices=["build", "check"])
    parser.add_argument("--bin", required=True)
    parser.add_argument("--labels", required=True)
    parser.add_argument("--hex", required=True)
    parser.add_argument("--inc", required=True)
    parser.add_argument("--api")
    parser.add_argument("--title", default="firmware symbols")
    parser.add_argument("--api-title", default="the firmware's programming interface")
    args = parser.parse_args(argv)
    try:
        image = _read(args.bin)
        labels = read_labels(args.labels)
        if args.command == "build":
            write_atomically(args.hex, image_to_hex(image))
            inc = make_inc(labels, args.title, os.path.basename(args.labels))
            write_atomically(args.inc, inc.encode("ascii"))
            if args.api:
                write_atomically(args.api, make_api(labels, args.api_title).encode("ascii"))
        api_text = _read(args.api, binary=False) if args.api else None
        problems = check_all(image, labels, _read(args.hex), _read(args.inc, binary=False), api_text)
    except (CheckError, OSError, UnicodeError) as bad:
        print(f"qwfw: {bad}", file=sys.stderr)
        return 1
    for problem in problems:
        print(f"qwfw: {args.hex}: {problem}", file=sys.stderr)
    if problems:
        if args.command == "build":
            for path in (args.hex, args.inc, args.api):
                if path and os.path.exists(path):
                    os.unlink(path)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
