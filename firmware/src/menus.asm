; Menus: the catalog of commands and the VARS menu with its submenus, the
; way a user picks a command or a variable name to paste onto the home line.
; An open menu covers the typed-text area (lines 3-7): its title in inverse,
; then MENU_ROWS of its items, the selected one marked '>'. The typed text
; stays in textBuf and comes back when the menu closes.
;
; Keys in a menu: Up and Down move (no wrap), Enter opens the selected item's
; submenu or pastes its text at the home cursor, Clear (and Quit, which types
; Clear) closes it, Catalog and Vars open those menus instead. In a menu filed
; by letter (the catalog) a letter key selects the first item filed under that
; letter, or the first one after it. Other keys do nothing.
;
; A menu table (menu_data.asm): title (0-ended), flags (MENU_LETTERS), item
; count, then MENU_ITEM bytes per item: target (word: 0 = paste the item's
; text, else the submenu's table), the letter it is filed under, the address
; of its text (0-ended).

MENU_LETTERS:    equ 1          ; menu flags: letter keys jump
MENU_ROWS:       equ LAUNCH_ROWS ; items shown at once, below the title
MENU_ITEM:       equ 5          ; bytes per item

; A = action or character typed while a menu is open.
menu_key:
    cp ACT_CLEAR
    jp z,menu_close
    cp ACT_CATALOG
    jr z,menu_open_catalog
    cp ACT_VARS
    jr z,menu_open_vars
    cp ACT_UP
    jr z,.up
    cp ACT_DOWN
    jr z,.down
    cp ACT_ENTER
    jr z,.enter
    cp 'A'
    ret c
    cp 'Z' + 1
    ret nc
    ld c,a
    ld a,(menuFlags)
    and MENU_LETTERS
    ret z
    jr menu_jump
.up:
    ld a,(menuSelect)
    or a
    ret z
    dec a
    jr menu_select
.down:
    ld a,(menuCount)
    ld b,a
    ld a,(menuSelect)
    inc a
    cp b
    ret nc
    jr menu_select
.enter:
    ld a,(menuSelect)
    call menu_item              ; DE = target, HL = its text
    ld a,d
    or e
    ex de,hl
    jr nz,menu_open             ; a submenu
    push de
    call menu_close
    pop hl
    jp home_paste

; A = a built-in list's index (0 for L1 ... 5 for L6), from its key (2nd 1-6,
; or the computer's list keys): pastes its name, L and a small digit, which
; DelVar reads back as that list and no list of the user's ("L1" typed after
; the list marker names the user's list L1 first).
list_paste:
    ld l,a
    ld h,0
    add hl,hl
    add hl,hl
    add hl,hl                   ; index x NAME_TOKEN (8)
    ld de,tok_l1
    add hl,de
    jp home_paste

; C = a letter: selects the first item filed under it or after it (the last
; item when every one comes before it).
menu_jump:
    ld a,(menuCount)
    ld b,a
    ld hl,(menuItems)
    inc hl
    inc hl                      ; the first item's letter
    ld de,MENU_ITEM
    ld a,c
    ld c,0                      ; index
.item:
    cp (hl)
    jr z,.found
    jr c,.found                 ; filed under it or after it
    inc c
    add hl,de
    djnz .item
    dec c                       ; the last item
.found:
    ld a,c
    ; fall through

; A = the item to select; the shown rows follow it.
menu_select:
    ld (menuSelect),a
    ld hl,menuTop
    call rows_follow
    jr menu_draw

menu_open_catalog:
    ld hl,menu_catalog
    jr menu_open

menu_open_vars:
    ld hl,menu_vars
    ; fall through

; HL = a menu table: opens it with its first item selected.
menu_open:
    ld (menuTable),hl
.title:
    ld a,(hl)
    inc hl
    or a
    jr nz,.title
    ld a,(hl)
    ld (menuFlags),a
    inc hl
    ld a,(hl)
    ld (menuCount),a
    inc hl
    ld (menuItems),hl
    xor a
    ld (menuSelect),a
    ld (menuTop),a
    ; fall through

; Draws the open menu over the text area.
menu_draw:
    ld hl,(menuTable)
    ld b,TEXT_TOP
    ld c,0
    ld e,INVERSE
    call put_string
    call pad_line
    ld e,0
.row:
    inc b
    ld a,b
    cp TEXT_TOP + MENU_ROWS + 1
    ret nc
    ld c,0
    ld a,(menuTop)
    add a,b
    sub TEXT_TOP + 1            ; the item on this row
    ld d,a
    ld a,(menuCount)
    dec a
    cp d
    jr c,.blank                 ; past the last item
    ld a,(menuSelect)
    call put_row_mark
    ld a,d
    push bc
    call menu_item
    pop bc
    ld e,0
    call put_string
.blank:
    call pad_line
    jr .row

; Closes the open menu: the typed text and its cursor come back.
menu_close:
    ld hl,0
    ld (menuTable),hl
    call text_redraw
    jp draw_cursor

; A = an item's index: DE := its target, HL := its text. Uses A, DE, HL.
menu_item:
    ld l,a
    ld h,0
    ld d,h
    ld e,l
    add hl,hl
    add hl,hl
    add hl,de                   ; index x MENU_ITEM (4 + 1)
    ld de,(menuItems)
    add hl,de
    ld e,(hl)
    inc hl
    ld d,(hl)
    inc hl
    inc hl                      ; filed under
    ld a,(hl)
    inc hl
    ld h,(hl)
    ld l,a
    ret
