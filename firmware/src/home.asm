; Home screen: title, a status line with the tick counter and the modifier,
; and five lines of typed text with a blinking cursor. On the Gilt Edition
; line 1 shows its speed and crystal-timer count (gilt.asm).

STATUS_LINE:     equ 2
TICKS_COLUMN:    equ 6
MOD_COLUMN:      equ 13
TEXT_TOP:        equ 3
TEXT_CELLS:      equ 80         ; 5 lines of TEXT_COLUMNS
BLINK_MASK:      equ 20h        ; tick bit that blinks the cursor

home_init:
    call home_frame
    jp text_clear

; Draws the whole home screen again, the typed text kept (after a program).
home_redraw:
    call home_frame
    call text_redraw
    jp draw_cursor

; Title, line 1 and the status line; the next home_update draws every field.
home_frame:
    ld bc,0000h                 ; line 0, column 0
    ld e,INVERSE
    ld hl,str_title
    call put_string
    ld a,(chipKind)
    or a
    jr z,.title_done
    ld hl,str_gilt
    call put_string
.title_done:
    call pad_line
    ld a,(chipKind)
    or a
    jr z,.subtitle
    call gilt_home_init
    jr .status
.subtitle:
    ld bc,0100h
    ld e,0
    ld hl,str_subtitle
    call put_string
.status:
    ld b,STATUS_LINE
    ld c,0
    ld hl,str_ticks
    call put_string
    ; make the first home_update draw every field
    ld a,0FFh
    ld (shownMod),a
    ld (blinkPhase),a
    ld hl,(tickCount)
    dec hl
    ld (shownTicks),hl
    ret

; Redraws what changed since the last call: ticks, modifier, cursor blink.
home_update:
    call gilt_home_update
    ld hl,(tickCount)
    ld de,(shownTicks)
    or a
    sbc hl,de
    jr z,.ticks_shown
    add hl,de
    ld (shownTicks),hl
    ld b,STATUS_LINE
    ld c,TICKS_COLUMN
    ld e,0
    call put_decimal
.ticks_shown:
    ld a,(modState)
    ld hl,shownMod
    cp (hl)
    jr z,.mod_shown
    ld (hl),a
    add a,a
    add a,a
    ld e,a
    ld d,0
    ld hl,mod_names
    add hl,de
    ld b,STATUS_LINE
    ld c,MOD_COLUMN
    ld e,0
    call put_string
.mod_shown:
    ld a,(tickCount)
    and BLINK_MASK
    ld hl,blinkPhase
    cp (hl)
    ret z
    ld (hl),a
    jp draw_cursor

; A = scan code of a typed key. What a menu chose with it starts here.
home_key:
    bit FW_DISPLAY_OFF,(iy + FLAGS_FW)
    ret nz
    call key_translate
    call home_type
    jp run_chosen

; A = character or key action to type, 0 = nothing. While a menu is open
; (the APPS or PRGM menu; QW-K3: the catalog and VARS menus) the menu takes it.
home_type:
    or a
    ret z
    bit FW_DISPLAY_OFF,(iy + FLAGS_FW)
    ret nz
    ld b,a
    ld a,(launchKind)
    or a
    ld a,b
    jp nz,launch_key
    if MODEL_K3
    ld hl,(menuTable)
    ld b,a
    ld a,h
    or l
    ld a,b
    jp nz,menu_key
    endif
    push af
    call draw_cursor_text
    pop af
    call home_act
    jp draw_cursor

; HL = key code from the link (the computer's key numbers, not the keypad's):
; types what that key means on the home screen.
home_link_key:
    ld a,h
    or a
    ret nz
    ld c,l
    ld hl,link_keymap
.link_find:
    ld a,(hl)
    or a
    ret z
    inc hl
    cp c
    ld a,(hl)
    inc hl
    jr nz,.link_find
    jr home_type

    if MODEL_K3
; HL = a text (0-ended) to type at the cursor, as menus paste names.
home_paste:
    ld a,(hl)
    or a
    ret z
    push hl
    call home_type
    pop hl
    inc hl
    jr home_paste
    endif

home_act:
    cp ACT_LAST + 1
    jr nc,text_put
    cp ACT_ENTER
    if MODEL_K3
    jp z,home_enter
    cp ACT_CATALOG
    jp z,menu_open_catalog
    cp ACT_VARS
    jp z,menu_open_vars
    else
    jr z,text_newline
    endif
    cp ACT_CLEAR
    jp z,text_clear
    cp ACT_DEL
    jr z,.del
    cp ACT_LEFT
    jr z,.left
    cp ACT_RIGHT
    jr z,.right
    cp ACT_UP
    jr z,.up
    cp ACT_DOWN
    jr z,.down
    cp ACT_SPEED
    jp z,gilt_speed_next
    cp ACT_LIMIT
    jp z,gilt_limit_trip
    cp ACT_APPS
    jp z,launch_open_apps
    cp ACT_PRGM
    jp z,launch_open_prgm
    if MODEL_K3
    sub ACT_LIST1
    cp ACT_LIST6 - ACT_LIST1 + 1
    jp c,list_paste             ; A = the list's index, 0 for L1
    endif
    ret
.del:
    ld a,(cursorPos)
    or a
    ret z
    dec a
    ld (cursorPos),a
    call cell_address
    ld (hl),' '
    jr draw_cell
.left:
    ld a,(cursorPos)
    or a
    ret z
    dec a
    ld (cursorPos),a
    ret
.right:
    ld a,(cursorPos)
    inc a
    cp TEXT_CELLS
    ret nc
    ld (cursorPos),a
    ret
.up:
    ld a,(cursorPos)
    sub TEXT_COLUMNS
    ret c
    ld (cursorPos),a
    ret
.down:
    ld a,(cursorPos)
    add a,TEXT_COLUMNS
    cp TEXT_CELLS
    ret nc
    ld (cursorPos),a
    ret

; Types character A at the cursor, which moves on.
text_put:
    ld b,a
    ld a,(cursorPos)
    call cell_address
    ld (hl),b
    call draw_cell
    ld a,(cursorPos)
    inc a
    jr cursor_to

; The cursor goes to the start of the next line.
text_newline:
    ld a,(cursorPos)
    and 0F0h
    add a,TEXT_COLUMNS
    ; fall through

; A = new cursor cell; past the last cell the text scrolls up one line.
cursor_to:
    cp TEXT_CELLS
    jr c,.set
    call text_scroll
    ld a,TEXT_CELLS - TEXT_COLUMNS
.set:
    ld (cursorPos),a
    ret

; The cursor cell shows the block in one half of the blink, its text in the
; other; not while a menu covers the text.
draw_cursor:
    ld a,(launchKind)
    or a
    ret nz
    if MODEL_K3
    ld hl,(menuTable)
    ld a,h
    or l
    ret nz
    endif
    ld a,(blinkPhase)
    or a
    jr z,draw_cursor_text
    ld a,(cursorPos)
    call cell_position
    ld a,CHAR_CURSOR
    ld e,0
    jp put_glyph

draw_cursor_text:
    ld a,(cursorPos)
    ; fall through

; Draws the text of cell A.
draw_cell:
    push af
    call cell_position
    pop af
    call cell_address
    ld a,(hl)
    ld e,0
    jp put_glyph

; HL := textBuf + A. Keeps A.
cell_address:
    ld e,a
    ld d,0
    ld hl,textBuf
    add hl,de
    ret

; B := text line, C := column of cell A.
cell_position:
    ld b,TEXT_TOP
.line:
    cp TEXT_COLUMNS
    jr c,.column
    sub TEXT_COLUMNS
    inc b
    jr .line
.column:
    ld c,a
    ret

text_clear:
    ld hl,textBuf
    ld b,TEXT_CELLS
.blank:
    ld (hl),' '
    inc hl
    djnz .blank
    xor a
    ld (cursorPos),a
    jr text_redraw

text_scroll:
    ld hl,textBuf + TEXT_COLUMNS
    ld de,textBuf
    ld bc,TEXT_CELLS - TEXT_COLUMNS
    ldir
    ex de,hl
    ld b,TEXT_COLUMNS
.blank_line:
    ld (hl),' '
    inc hl
    djnz .blank_line
    ; fall through

text_redraw:
    xor a
.cell:
    push af
    call draw_cell
    pop af
    inc a
    cp TEXT_CELLS
    jr c,.cell
    ret

; Shows the text at HL (0-ended) on a line of its own below the cursor's,
; the way a command answers; the cursor goes to the line after it.
home_say:
    push hl
    ld a,(cursorPos)
    and TEXT_COLUMNS - 1
    call nz,text_newline
    pop hl
.char:
    ld a,(hl)
    or a
    jr z,.said
    push hl
    call text_put
    pop hl
    inc hl
    jr .char
.said:
    ld a,(cursorPos)
    and TEXT_COLUMNS - 1
    ret z
    jp text_newline
