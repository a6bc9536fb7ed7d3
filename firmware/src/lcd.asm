; LCD controller. The firmware keeps it in 6-bit mode with the row counter:
; one text column is one 6-dot controller column, and a glyph is eight data
; writes going down its rows.

; Waits while the controller is busy. Keeps every register.
lcd_wait:
    push af
.busy:
    in a,(PORT_LCD_CMD)
    rla
    jr c,.busy
    pop af
    ret

; A = command. Keeps every register.
lcd_command:
    call lcd_wait
    out (PORT_LCD_CMD),a
    ret

; A = data byte. Keeps every register.
lcd_data:
    call lcd_wait
    out (PORT_LCD_DATA),a
    ret

; A := the next data byte (the controller answers with the byte before).
lcd_read:
    call lcd_wait
    in a,(PORT_LCD_DATA)
    ret

; Copies the dots the screen shows to HL: 64 lines of 12 bytes, top line
; first, bit 7 the leftmost dot. Leaves the controller as the firmware keeps it.
lcd_read_screen:
    ld a,LCD_8BIT
    call lcd_command
    ld a,LCD_COLUMN_COUNT_UP
    call lcd_command
    ld c,LCD_SET_ROW
.line:
    ld a,c
    call lcd_command
    ld a,LCD_SET_COLUMN
    call lcd_command
    call lcd_read               ; the first read answers with no data
    ld b,LCD_SHOWN_BYTES
.byte:
    call lcd_read
    ld (hl),a
    inc hl
    djnz .byte
    inc c
    ld a,c
    cp LCD_SET_ROW + LCD_ROWS
    jr c,.line
    ld a,LCD_6BIT
    call lcd_command
    ld a,LCD_ROW_COUNT_UP
    jp lcd_command

lcd_init:
    ld hl,lcd_init_commands
    ld b,LCD_INIT_COUNT
.command:
    ld a,(hl)
    call lcd_command
    inc hl
    djnz .command
    ; fall through into lcd_clear

; Clears every column the controller can address in 6-bit mode.
lcd_clear:
    ld c,0
.column:
    ld a,c
    add a,LCD_SET_COLUMN
    call lcd_command
    ld a,LCD_SET_ROW
    call lcd_command
    ld b,LCD_ROWS
    xor a
.row:
    call lcd_data
    djnz .row
    inc c
    ld a,c
    cp LCD_COLUMNS
    jr c,.column
    ret
