"""Instruction lengths of the documented Z80 instruction set.

This table is written independently of the assembler, so that the build can
prove the firmware never uses an opcode the simulated CPU refuses (the
undocumented shifts, the index-register halves, the ED and DD/FD holes).
"""

# Unprefixed opcodes that take one operand byte (n, or a relative displacement).
_ONE_OPERAND = {
    0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E,
    0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE,
    0xD3, 0xDB,
    0x10, 0x18, 0x20, 0x28, 0x30, 0x38,
}
# Unprefixed opcodes that take a 16-bit operand.
_WORD_OPERAND = {
    0x01, 0x11, 0x21, 0x31, 0x22, 0x2A, 0x32, 0x3A,
    0xC2, 0xC3, 0xC4, 0xCA, 0xCC, 0xCD, 0xD2, 0xD4,
    0xDA, 0xDC, 0xE2, 0xE4, 0xEA, 0xEC, 0xF2, 0xF4, 0xFA, 0xFC,
}
_PREFIXES = {0xCB, 0xDD, 0xED, 0xFD}

# ED page: the 58 documented instructions, with their total length.
ED_LENGTHS = {}
for _op in (0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x78):       # IN r,(C)
    ED_LENGTHS[_op] = 2
    ED_LENGTHS[_op + 1] = 2                                  # OUT (C),r
for _op in (0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A):  # SBC/ADC HL,rr
    ED_LENGTHS[_op] = 2
for _op in (0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B):  # LD (nn),rr / LD rr,(nn)
    ED_LENGTHS[_op] = 4
for _op in (0x44, 0x45, 0x4D, 0x46, 0x56, 0x5E, 0x47, 0x4F, 0x57, 0x5F, 0x67, 0x6F):
    ED_LENGTHS[_op] = 2                                      # NEG RETN RETI IM LD I/R RRD RLD
for _op in range(0xA0, 0xA4):                                # block transfer, compare, I/O
    for _row in (0x00, 0x08, 0x10, 0x18):
        ED_LENGTHS[_op + _row] = 2

# DD/FD page: the 40 documented index-register forms, with their total length.
INDEX_LENGTHS = {}
for _op in (0x09, 0x19, 0x29, 0x39, 0x23, 0x2B, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9):
    INDEX_LENGTHS[_op] = 2
for _op in (0x21, 0x22, 0x2A, 0x36):
    INDEX_LENGTHS[_op] = 4
for _op in (0x34, 0x35, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E,
            0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77,
            0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE):
    INDEX_LENGTHS[_op] = 3
INDEX_LENGTHS[0xCB] = 4

# DD CB d op / FD CB d op: only the (IX+d) forms, register field 6.
INDEX_BIT_OPS = {op for op in range(0x06, 0x100, 0x08) if op != 0x36}

# CB page: everything but the undocumented shift 0x30-0x37.
CB_VALID = {op for op in range(0x100) if not 0x30 <= op <= 0x37}


class Undocumented(Exception):
    """An opcode outside the documented instruction set."""


def instruction_length(code, pc):
    """Length of the instruction at code[pc]; raises Undocumented or IndexError."""
    op = code[pc]
    if op not in _PREFIXES:
        if op in _ONE_OPERAND:
            return 2
        if op in _WORD_OPERAND:
            return 3
        return 1
    second = code[pc + 1]
    if op == 0xCB:
        if second not in CB_VALID:
            raise Undocumented(f"CB {second:02X}")
        return 2
    if op == 0xED:
        if second not in ED_LENGTHS:
            raise Undocumented(f"ED {second:02X}")
        return ED_LENGTHS[second]
    name = "DD" if op == 0xDD else "FD"
    if second not in INDEX_LENGTHS:
        raise Undocumented(f"{name} {second:02X}")
    if second == 0xCB:
        fourth = code[pc + 3]
        if fourth not in INDEX_BIT_OPS:
            raise Undocumented(f"{name} CB {code[pc + 2]:02X} {fourth:02X}")
    return INDEX_LENGTHS[second]


def sweep(code, start, end):
    """Decodes code[start:end] instruction by instruction.

    Returns a list of problems as (address, text); empty when every byte
    belongs to a documented instruction that ends inside the range."""
    problems = []
    pc = start
    while pc < end:
        try:
            length = instruction_length(code, pc)
        except Undocumented as bad:
            problems.append((pc, f"undocumented instruction {bad}"))
            pc += 1
            continue
        except IndexError:
            problems.append((pc, "instruction runs past the end of the image"))
            break
        if pc + length > end:
            problems.append((pc, "instruction runs past the end of the code"))
        pc += length
    return problems
