; Text on the LCD: 16 columns by 8 lines of 6x8 cells, drawn from font.asm.

TEXT_COLUMNS:    equ 16
INVERSE:         equ 3Fh        ; XOR mask: light text on a dark cell

; Draws character A in text line B (0-7), column C (0-15); E is XORed into
; every dot row (0 or INVERSE). Keeps every register.
put_glyph:
    push af
    push bc
    push de
    push hl
    ld d,e
    call glyph_address
    ld a,c
    add a,LCD_SET_COLUMN
    call lcd_command
    ld a,b
    add a,a
    add a,a
    add a,a
    add a,LCD_SET_ROW
    call lcd_command
    ld b,GLYPH_ROWS
.dots:
    ld a,(hl)
    xor d
    call lcd_data
    inc hl
    djnz .dots
    pop hl
    pop de
    pop bc
    pop af
    ret

; HL := the glyph of character A; codes without a glyph get CHAR_UNKNOWN's.
glyph_address:
    sub FONT_FIRST
    jr c,.unknown
    cp FONT_COUNT
    jr c,.known
.unknown:
    ld a,CHAR_UNKNOWN - FONT_FIRST
.known:
    ld l,a
    ld h,0
    add hl,hl
    add hl,hl
    add hl,hl
    push de
    ld de,font_glyphs
    add hl,de
    pop de
    ret

; Draws the zero-terminated string at HL from line B, column C on; E as for
; put_glyph. Returns HL behind the terminator's position and C behind the text.
put_string:
    ld a,(hl)
    or a
    ret z
    call put_glyph
    inc hl
    inc c
    jr put_string

; Blanks line B from column C to the end of the line (E as for put_glyph).
pad_line:
    ld a,c
    cp TEXT_COLUMNS
    ret nc
    ld a,' '
    call put_glyph
    inc c
    jr pad_line

; Draws HL as five decimal digits at line B, column C (E as for put_glyph).
put_decimal:
    push bc
    push de
    ld de,numBuf + 5
    xor a
    ld (de),a
    ld b,5
.digit:
    call div_hl_10
    add a,'0'
    dec de
    ld (de),a
    djnz .digit
    pop de
    pop bc
    ld hl,numBuf
    jr put_string

; HL := HL / 10, A := the remainder. Keeps BC and DE.
div_hl_10:
    push bc
    xor a
    ld b,16
.bit:
    add hl,hl
    rla
    cp 10
    jr c,.next
    sub 10
    inc l
.next:
    djnz .bit
    pop bc
    ret
