#!/usr/bin/env python3
"""Writes the decoder's golden table from the design document's decoder tables.

Usage: make_disasm_golden.py DESIGN_DOC.md > debugger/tests/data/z80_disasm_golden.txt

The texts come from the document as it stands: the main table, the ED table,
the name lists (registers, rotations, bit operations, arithmetic prefixes,
indexed bit prefixes) and the list of indexed DD/FD forms with their stored
texts, operands and lengths. The script only knows how they combine, as the
document words it: 0x40-0xBF from the register names, CB from rotation or
bit-operation plus register, DD/FD by C-style formatting first with the
operands and then with the index register name. A DD/FD second byte outside
the list decodes as 2 bytes and no text.

Every instruction is decoded at address 4000 with no symbols, from five bytes:
  main:  op 34 12 56 78      (byte 34, word 1234, relative target 4036)
  CB:    CB op 00 00 00
  ED:    ED op 34 12 00      (word 1234)
  DD/FD: DD op 34 12 56      (displacement 34, byte 12, word 1234)
  DDCB/FDCB: DD CB 05 op 00  (displacement 05)
Then every instruction with a word operand again (groups "main:sym",
"ED:sym", "DD:sym", "FD:sym"), decoded at address 4000 with two names in
force: the system name "OsWord" for 8478 and the application name "AppWord"
for 4080, each word in turn:
  main:  op 78 84 00 00, B_CALL EF 78 84 00 00, B_JUMP CD 50 00 78 84
  ED:    ED op 78 84 00
  DD/FD: DD op 78 84 00
Names stand only in the three-byte instructions (a word of 8000 or more
from the system's names, 4000-7FFF from the application's); B_CALL and
B_JUMP take the system's name of any word; the four-byte ED, DD and FD word
forms always print the number.
Output lines: group, five input bytes, length, the text in double quotes.
"""
import re
import sys

ADDRESS = 0x4000
# The names in force for the ":sym" groups: word -> (system name, application name).
SYMBOLS = {0x8478: ("OsWord", None), 0x4080: (None, "AppWord")}


def section(doc):
    start = re.search(r"^#.*Z80 disassembler.*$", doc, re.M)
    if not start:
        sys.exit("decoder section not found")
    end = re.search(r"^# ", doc[start.end():], re.M)
    return doc[start.end(): start.end() + end.start()] if end else doc[start.end():]


def quoted(s):
    return re.findall(r'"([^"]*)"', s)


def named_list(sec, lead):
    line = next(l for l in sec.splitlines() if l.startswith(lead))
    return quoted(line)


def table_rows(sec, after, header_word):
    """Rows '| 0xNN | cell | ... |' of the first table after the text `after`."""
    text = sec[sec.index(after):]
    rows = {}
    started = False
    for line in text.splitlines():
        if line.startswith("| " + header_word):
            started = True
            continue
        if not started:
            continue
        if not line.startswith("|"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not cells[0].startswith("0x"):
            continue
        rows[int(cells[0], 16)] = cells[1:]
    return rows


def cell_text(cell):
    q = quoted(cell)
    return q[0] if q else None


def c_format(fmt, *args):
    # The document's texts use printf conversions that Python's % shares.
    return fmt % args if args else fmt


def main():
    doc = open(sys.argv[1], encoding="utf-8").read()
    sec = section(doc)

    regs = named_list(sec, "- the register names")
    rotations = named_list(sec, "- the rotation names")
    bitops = named_list(sec, "- the bit-operation formats")
    acc_prefix = named_list(sec, "- the arithmetic prefixes")
    ib = named_list(sec, "- the 32 operation prefixes")
    # "BIT  0," to "BIT  7," and so on: expand the ranges.
    ib_ops = ib[:8]
    for first, last in zip(ib[8:14:2], ib[9:14:2]):
        stem = first[:-2]
        ib_ops += ["%s%d," % (stem, i) for i in range(int(first[-2]), int(last[-2]) + 1)]
    assert len(ib_ops) == 32, ib_ops

    main_rows = table_rows(sec, "The main table", "first byte")
    main = [None] * 256
    special = {}
    for base, cells in main_rows.items():
        for k, cell in enumerate(cells):
            t = cell_text(cell)
            if t is None:
                special[base + k] = cell
            main[base + k] = t
    prose = sec[sec.index("First bytes 0x40-0x7F"):]
    halt = quoted(prose[prose.index("except 0x76"):])[0]
    ld = quoted(prose)[0]
    ops_sentence = prose[prose.index("First bytes 0x80-0xBF"):]
    ops = quoted(ops_sentence)[:8]
    for op in range(0x40, 0x80):
        main[op] = halt if op == 0x76 else ld + regs[(op >> 3) & 7] + "," + regs[op & 7]
    for op in range(0x80, 0xC0):
        main[op] = ops[(op >> 3) & 7] + regs[op & 7]

    # Which first bytes take a byte or a word operand, from the handler table.
    handler_rows = {}
    for line in sec.splitlines():
        m = re.match(r"\| `CZ80Disasm::(\w+)` \| ([^|]*) \|", line)
        if m:
            handler_rows[m.group(1)] = [int(x, 16) for x in re.findall(r"0x([0-9A-F]{2})", m.group(2))]
    byte_ops = set(handler_rows["DecodeByteOperand"])
    word_ops = set(handler_rows["DecodeWordOperand"])
    relative = {0x10, 0x18, 0x20, 0x28, 0x30, 0x38}

    ed_rows = table_rows(sec, "The ED table", "second byte")
    ed = ["ED ???"] * 256
    for base, cells in ed_rows.items():
        for k, cell in enumerate(cells):
            t = cell_text(cell)
            if t is not None:
                ed[base + k] = t

    # The indexed forms: second byte -> (stored text, operand kind, length).
    lst = sec[sec.index("The list (second byte"):]
    forms = {}
    for line in lst.splitlines()[1:]:
        if not line.startswith("   - "):
            break
        body = line[5:]
        m = re.match(r"((?:0x[0-9A-F]{2}(?:, | to | and )?)+): (\"[^\"]*\") with (.*), (\d)", body)
        if m:
            codes = []
            parts = re.split(r", | and ", m.group(1))
            for p in parts:
                if " to " in p:
                    a, b = p.split(" to ")
                    codes += range(int(a, 16), int(b, 16) + 1)
                else:
                    codes.append(int(p, 16))
            for c in codes:
                forms[c] = (quoted(m.group(2))[0], "with:" + m.group(3), int(m.group(4)))
            continue
        tail = re.search(r"; (none), (\d)\.?$", body)
        for m in re.finditer(r"(0x[0-9A-F]{2}): \"([^\"]*)\"(?:, ([^,;]+(?: then [^,;]+)?), (\d))?", body):
            kind = m.group(3) or tail.group(1)
            length = int(m.group(4) or tail.group(2))
            forms[int(m.group(1), 16)] = (m.group(2), kind.strip(), length)

    out = []

    def emit(group, data, length, text):
        out.append('%-5s %s %d "%s"' % (group, "".join("%02X" % b for b in data), length, text))

    for op in range(256):
        data = [op, 0x34, 0x12, 0x56, 0x78]
        if op in (0xCB, 0xDD, 0xED, 0xFD):
            continue  # their own groups below
        if op == 0xEF:
            emit("main", data, 3, "B_CALL %04X" % 0x1234)
        elif op in relative:
            emit("main", data, 2, c_format(main[op], (ADDRESS + 2 + 0x34) & 0xFFFF))
        elif op in byte_ops:
            emit("main", data, 2, c_format(main[op], 0x34))
        elif op in word_ops:
            emit("main", data, 3, c_format(main[op], 0x1234))
        else:
            emit("main", data, 1, main[op])
    for b in range(256):
        reg = regs[b & 7]
        text = rotations[(b >> 3) & 7] + reg if b < 0x40 else c_format(bitops[(b >> 6) - 1], (b >> 3) & 7) + reg
        emit("CB", [0xCB, b, 0, 0, 0], 2, text)
    for b in range(256):
        t = ed[b]
        if "%" in t:
            emit("ED", [0xED, b, 0x34, 0x12, 0], 4, c_format(t, 0x1234))
        else:
            emit("ED", [0xED, b, 0x34, 0x12, 0], 2, t)
    for prefix, ix in ((0xDD, "IX"), (0xFD, "IY")):
        group = "DD" if prefix == 0xDD else "FD"
        for b in range(256):
            data = [prefix, b, 0x34, 0x12, 0x56]
            if b == 0xCB:
                continue
            if b not in forms:
                emit(group, data, 2, "")
                continue
            text, kind, length = forms[b]
            if kind == "none":
                first = text
            elif kind == "word":
                first = c_format(text, 0x1234)
            elif kind == "dd":
                first = c_format(text, 0x34)
            elif kind == "dd then nn":
                first = c_format(text, 0x34, 0x12)
            elif "register name of bits 3-5" in kind:
                first = c_format(text, regs[(b >> 3) & 7], 0x34)
            elif "register name of bits 0-2" in kind:
                first = c_format(text, 0x34, regs[b & 7])
            elif "arithmetic prefix" in kind:
                first = c_format(text, acc_prefix[(b >> 3) & 7], 0x34)
            else:
                sys.exit("unknown operand kind %r" % kind)
            emit(group, data, length, first % ((ix,) * first.count("%s")))
        text, kind, length = forms[0xCB]
        for b in range(256):
            first = c_format(text, ib_ops[b >> 3], 0x05)
            emit(group + "CB", [prefix, 0xCB, 0x05, b, 0], length, first % ((ix,) * first.count("%s")))

    # The word forms again, with names in force.
    for w, (os_name, app_name) in SYMBOLS.items():
        lo, hi = w & 0xFF, w >> 8
        word_text = "%04X" % w
        # Three-byte instructions: 8000 and up from the system's names,
        # 4000-7FFF from the application's; every occurrence of the number's
        # text gives way to the name.
        name = os_name if w >= 0x8000 else app_name if w >= 0x4000 else None
        for op in range(256):
            if op not in word_ops:
                continue
            text = c_format(main[op], w)
            if name:
                text = text.replace(word_text, name)
            emit("main:sym", [op, lo, hi, 0, 0], 3, text)
        emit("main:sym", [0xEF, lo, hi, 0, 0], 3, "B_CALL " + (os_name or word_text))
        emit("main:sym", [0xCD, 0x50, 0x00, lo, hi], 5, "B_JUMP " + (os_name or word_text))
        for b in range(256):
            if "%" in ed[b]:
                emit("ED:sym", [0xED, b, lo, hi, 0], 4, c_format(ed[b], w))
        for prefix, ix in ((0xDD, "IX"), (0xFD, "IY")):
            group = ("DD" if prefix == 0xDD else "FD") + ":sym"
            for b in sorted(forms):
                text, kind, length = forms[b]
                if kind == "word":
                    first = c_format(text, w)
                    emit(group, [prefix, b, lo, hi, 0], length, first % ((ix,) * first.count("%s")))

    print("# Z80 decoder golden table: group, five input bytes (address 4000), length,")
    print("# text. No names are in force, but for the groups ending in \":sym\": the system")
    print("# name OsWord = 8478 and the application name AppWord = 4080. Made by")
    print("# debugger/tools/make_disasm_golden.py from the design document's decoder")
    print("# tables; do not edit by hand.")
    print("\n".join(out))


if __name__ == "__main__":
    main()
