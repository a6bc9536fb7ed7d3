; Keypad. The scan reads the seven key groups through port 1 and remembers a
; newly pressed key; get_key hands it over with LD A,(IY+33h), the read by
; which the simulator learns that the system has taken the key. That read
; runs only when a key is really waiting, so a key press is never reported
; as seen before the system has seen it.

MOD_NONE:        equ 0
MOD_SECOND:      equ 1
MOD_ALPHA:       equ 2
MOD_ALPHA_LOCK:  equ 3

ACT_NONE:        equ 0          ; key actions in keymap.asm (same numbers as mkkeymap.py)
ACT_ENTER:       equ 1
ACT_CLEAR:       equ 2
ACT_DEL:         equ 3
ACT_SECOND:      equ 4
ACT_ALPHA:       equ 5
ACT_LEFT:        equ 6
ACT_RIGHT:       equ 7
ACT_UP:          equ 8
ACT_DOWN:        equ 9
ACT_SPEED:       equ 10         ; Gilt Edition: next CPU speed setting
ACT_LIMIT:       equ 11         ; Gilt Edition: trip the execution limits (resets)
ACT_CATALOG:     equ 12         ; QW-K3: open the catalog (menus.asm)
ACT_VARS:        equ 13         ; QW-K3: open the VARS menu
ACT_APPS:        equ 14         ; open the APPS menu (launcher.asm)
ACT_PRGM:        equ 15         ; open the PRGM menu
ACT_LIST1:       equ 16         ; QW-K3: paste the built-in list L1 (commands.asm),
ACT_LIST6:       equ 21         ; and so on to L6
ACT_LAST:        equ 21

; Scans the keypad. A key that is down now but was not at the last scan is
; stored at (IY+KBD_SCAN_CODE) as group index x 8 + key-bit index + 1.
key_scan:
    ld a,KEY_ALL_GROUPS
    out (PORT_KEYPAD),a
    call key_settle
    in a,(PORT_KEYPAD)
    inc a                       ; FFh: nothing down in any group
    jr z,.none
    ld b,0                      ; group index
    ld c,0FEh                   ; its select mask
.group:
    ld a,c
    out (PORT_KEYPAD),a
    call key_settle
    in a,(PORT_KEYPAD)
    cp 0FFh
    jr nz,.found
    rlc c
    inc b
    ld a,b
    cp KEY_GROUPS
    jr c,.group
.none:
    ld a,KEY_NO_GROUP
    out (PORT_KEYPAD),a
    xor a
    ld (lastScan),a
    ret
.found:
    ld d,0                      ; index of the lowest key bit that reads 0
.key_bit:
    rrca
    jr nc,.have_bit
    inc d
    jr .key_bit
.have_bit:
    ld a,KEY_NO_GROUP
    out (PORT_KEYPAD),a
    ld a,b
    add a,a
    add a,a
    add a,a
    add a,d
    inc a
    ld hl,lastScan
    cp (hl)
    ret z                       ; still the same key
    ld (hl),a
    ld (iy + KBD_SCAN_CODE),a
    set KBD_KEY_READY,(iy + FLAGS_KBD)
    ret

; The keypad lines need a moment after a group change on real hardware.
key_settle:
    push bc
    ld b,4
.wait:
    djnz .wait
    pop bc
    ret

; A := the scan code of a key pressed since the last look, 0 when none
; (fw_key_read). Uses BC, DE, HL.
key_read:
    call key_scan
    ; fall through

; A := the scan code of the key waiting, 0 when none.
get_key:
    bit KBD_KEY_READY,(iy + FLAGS_KBD)
    jr z,.no_key
    res KBD_KEY_READY,(iy + FLAGS_KBD)
keypad_poll_read:
    ld a,(iy + KBD_SCAN_CODE)
    ret
.no_key:
    xor a
    ret

; A := the scan code of the next key pressed, sleeping in HALT until there
; is one (fw_key_wait); interrupts must be on. Uses BC, DE, HL.
key_wait:
    call key_read
    or a
    ret nz
    halt
    jr key_wait

; A = scan code -> A = character or key action, 0 when the key types nothing.
; 2nd and Alpha are handled here and return 0: 2nd and Alpha each apply to
; the next key; 2nd then Alpha locks letters until Alpha is pressed again.
key_translate:
    cp KEY_SCAN_CODES
    jr nc,.nothing
    ld l,a
    ld h,0
    ld e,l
    ld d,h
    add hl,hl
    add hl,de
    ld de,keymap
    add hl,de
    ld a,(modState)
    cp MOD_SECOND
    jr c,.column_read
    jr z,.column_next
    inc hl                      ; Alpha column
.column_next:
    inc hl                      ; 2nd column
.column_read:
    ld a,(hl)
    cp ACT_SECOND
    jr z,.second
    cp ACT_ALPHA
    jr z,.alpha
    ld b,a
    ld a,(modState)
    cp MOD_ALPHA_LOCK
    jr z,.keep_mod
    xor a
    ld (modState),a
.keep_mod:
    ld a,b
    ret
.second:
    ld a,(modState)
    cp MOD_SECOND
    ld a,MOD_SECOND
    jr nz,.set_mod
    xor a
.set_mod:
    ld (modState),a
.nothing:
    xor a
    ret
.alpha:
    ld a,(modState)
    cp MOD_SECOND
    ld a,MOD_ALPHA_LOCK
    jr z,.set_mod
    ld a,(modState)
    or a
    ld a,MOD_ALPHA
    jr z,.set_mod
    xor a
    jr .set_mod
