; The APPS and PRGM menus: the flash applications (by their headers, in the
; order they fill the area) and the programs in RAM (in the order of the
; variable table), for the user to start one. A menu covers the typed-text
; area (lines 3-7) as the QW-K3's menus do: its title in inverse, then
; LAUNCH_ROWS items "n:NAME", the selected one marked '>'.
;
; Keys: Up and Down move (no wrap, the rows follow), Enter starts the
; selected item, a digit 1-9 starts that item, Clear (and Quit) closes the
; menu, APPS and PRGM switch menus; other keys do nothing. An item is found
; again by its number when it starts, so a variable sent or deleted while the
; menu is open never starts something else than the table now holds under
; that number.

LAUNCH_APPS:     equ 1          ; launchKind
LAUNCH_PRGM:     equ 2
LAUNCH_ROWS:     equ 4
LAUNCH_MARK:     equ '>'
PROGRAM_TYPE:    equ 05h        ; programs and protected programs
PROTECTED_TYPE:  equ 06h

launch_open_apps:
    ld a,LAUNCH_APPS
    jr launch_open

launch_open_prgm:
    ld a,LAUNCH_PRGM
    ; fall through

; A = LAUNCH_APPS or LAUNCH_PRGM: opens that menu, its first item selected.
launch_open:
    ld (launchKind),a
    cp LAUNCH_APPS
    jr nz,.programs
    call app_count
    jr .counted
.programs:
    call prgm_count
.counted:
    ld (launchCount),a
    xor a
    ld (launchSelect),a
    ld (launchTop),a
    jp launch_draw

; A = action or character typed while a launcher menu is open.
launch_key:
    cp ACT_CLEAR
    jr z,launch_close
    cp ACT_APPS
    jr z,launch_open_apps
    cp ACT_PRGM
    jr z,launch_open_prgm
    cp ACT_UP
    jr z,.up
    cp ACT_DOWN
    jr z,.down
    cp ACT_ENTER
    jr z,.enter
    sub '1'
    ret c
    cp 9
    ret nc
    ld c,a
    ld a,(launchCount)
    dec a
    cp c
    ret c                       ; no such item
    ld a,c
    jr launch_start
.up:
    ld a,(launchSelect)
    or a
    ret z
    dec a
    jr launch_select
.down:
    ld a,(launchCount)
    ld b,a
    ld a,(launchSelect)
    inc a
    cp b
    ret nc
    jr launch_select
.enter:
    ld a,(launchCount)
    or a
    ret z
    ld a,(launchSelect)
    jr launch_start

; A = the item to select; the shown rows follow it.
launch_select:
    ld (launchSelect),a
    ld hl,launchTop
    call rows_follow
    jr launch_draw

; A = the item to select, HL = the item on a menu's first row (this menu's or
; the catalog's): (HL) follows A so that the item is on one of the
; LAUNCH_ROWS shown rows.
rows_follow:
    cp (hl)
    jr c,.top                   ; above the shown rows: it becomes the first
    sub LAUNCH_ROWS - 1
    ret c
    cp (hl)
    ret c                       ; already shown
.top:
    ld (hl),a
    ret

; A = the selected item, D = the item on line B: draws the selection mark
; there (a space on the other rows) at column C and steps C past it.
put_row_mark:
    cp d
    ld a,' '
    jr nz,.mark
    ld a,LAUNCH_MARK
.mark:
    call put_glyph
    inc c
    ret

; Closes the menu: the typed text and its cursor come back.
launch_close:
    xor a
    ld (launchKind),a
    call text_redraw
    jp draw_cursor

; A = an item: the menu closes; the item starts once the key is taken
; (run_chosen), after the key's packet is answered when it came over the
; link. What it cannot start is said on the home screen.
launch_start:
    ld (runIndex),a
    ld a,(launchKind)
    ld (runPending),a
    xor a
    ld (launchKind),a
    ret

; Draws the open menu over the text area.
launch_draw:
    ld hl,str_apps
    ld a,(launchKind)
    cp LAUNCH_APPS
    jr z,.title
    ld hl,str_prgm
.title:
    ld b,TEXT_TOP
    ld c,0
    ld e,INVERSE
    call put_string
    call pad_line
    ld a,(launchCount)
    or a
    jr nz,.row
    ld hl,str_none              ; an empty menu says so on its first row
    ld bc,(TEXT_TOP + 1) * 256
    ld e,0
    call put_string
    call pad_line
    ld b,TEXT_TOP + 1
.row:
    inc b
    ld a,b
    cp TEXT_TOP + LAUNCH_ROWS + 1
    ret nc
    ld c,0
    ld e,0
    ld a,(launchTop)
    add a,b
    sub TEXT_TOP + 1            ; the item on this row
    ld d,a
    ld a,(launchCount)
    dec a
    cp d
    jr c,.blank                 ; past the last item
    ld a,(launchCount)
    or a
    jr z,.blank
    ld a,(launchSelect)
    call put_row_mark
    ld a,d
    inc a                       ; items are numbered from 1
    add a,'0'
    cp '9' + 1
    jr c,.number
    ld a,' '                    ; past 9: no digit starts it
.number:
    call put_glyph
    inc c
    ld a,':'
    call put_glyph
    inc c
    push bc
    ld e,d
    call launch_item_name       ; nameField := its name
    pop bc
    ld hl,nameField
    call put_name
.blank:
    ld e,0
    call pad_line
    jr .row

; E = an item of the open menu: nameField := its name (zeros when it is gone).
launch_item_name:
    ld hl,nameField
    ld b,NAME_FIELD_SIZE
.clear:
    ld (hl),0
    inc hl
    djnz .clear
    ld a,(launchKind)
    cp LAUNCH_APPS
    jr nz,.program
    call app_nth
    jr nz,.done
    call app_name_copy
.done:
    jp app_unmap
.program:
    call prgm_nth
    ret nz
    call var_entry_info         ; HL = its count byte
    ld a,(hl)
    cp NAME_FIELD_SIZE + 1
    jr c,.fits
    ld a,NAME_FIELD_SIZE
.fits:
    or a
    ret z
    ld b,a
    ld de,nameField
.char:
    dec hl
    ld a,(hl)
    ld (de),a
    inc de
    djnz .char
    ret

; Draws the name at HL (up to NAME_FIELD_SIZE bytes, ended by a 0) from line
; B, column C on, theta (5Bh in names) as its glyph.
put_name:
    ld d,NAME_FIELD_SIZE
.name_char:
    ld a,(hl)
    or a
    ret z
    cp THETA_IN_NAME
    jr nz,.name_glyph
    ld a,CHAR_THETA
.name_glyph:
    ld e,0
    call put_glyph
    inc hl
    inc c
    dec d
    jr nz,.name_char
    ret

; A := the number of programs (and protected programs) in the table.
prgm_count:
    ld e,0FFh
    call prgm_nth               ; counts E down through every program
    ld a,0FFh
    sub e
    ret

; E = an index: Z when there is a program E (from 0) in the table, HL its
; table entry. Counts E down past each program. Keeps nothing else.
prgm_nth:
    ld hl,VAT_TOP
.prgm_entry:
    call vat_at_bottom
    jr z,.prgm_none
    ld a,(hl)
    and 1Fh
    cp PROGRAM_TYPE
    jr z,.is_program
    cp PROTECTED_TYPE
    jr nz,.prgm_next
.is_program:
    ld a,e
    or a
    ret z
    dec e
.prgm_next:
    call var_entry_next
    jr .prgm_entry
.prgm_none:
    or 1
    ret
