; Starting what the user chose in the APPS or PRGM menu, and coming back.
;
; An application runs where it lies: its first page goes into bank A
; (4000h-7FFFh) and the firmware calls the first byte behind its header's
; program field (80h 7xh and its length bytes), with A = that page.
;
; A RAM program is a program variable whose bytes (behind its 2-byte count)
; begin with the assembly mark BBh 6Dh; the code behind the mark is linked
; for progStart (userMem). The variable data there move up by the code's
; size (the table's data addresses follow), the code is copied to progStart
; and called with HL = progStart and BC = its size. When it returns, the data
; move back down.
;
; Both are called with IY = sysFlags, interrupts on (IM 1), bank B on RAM
; page 1, the firmware's stack, and return with RET. Afterwards the firmware
; sets the machine up again (memory map, interrupt sources, LCD) and draws
; the home screen; the typed text is kept.

ASM_MARK:        equ 6DBBh      ; the first two bytes of an assembly program

; Starts what a menu chose (launch_start), once the key that chose it has
; been taken (and, for a key from the link, answered).
run_chosen:
    ld a,(runPending)
    or a
    ret z
    ld hl,runPending
    ld d,(hl)
    ld (hl),0
    ld a,(runIndex)
    ld e,a
    ld a,d
    cp LAUNCH_APPS
    jp nz,run_program
    ; fall through

; E = an application's number in the APPS menu: runs it.
run_app:
    call app_nth
    jp nz,run_back
    ld hl,(hdrProgram)
    ld a,h
    or l
    jr z,run_invalid            ; no program field: nothing to start
    call app_entry
    ld a,b
    ld (runPage),a
    push hl
    call gilt_limits_open
    pop hl
    ld a,(runPage)
    out (PORT_BANK_A),a
    call run_call
    jp run_back

; E = a program's number in the PRGM menu: runs it when it is an assembly
; program that fits the free memory.
run_program:
    call prgm_nth
    jp nz,run_back
    call var_entry_info         ; DE = its data: the count, then the bytes
    ex de,hl
    ld c,(hl)
    inc hl
    ld b,(hl)
    inc hl
    ld a,b                      ; the mark and one byte at least
    or a
    jr nz,.long
    ld a,c
    cp 3
    jr c,run_invalid
.long:
    ld e,(hl)
    inc hl
    ld d,(hl)
    inc hl
    push hl
    ld hl,ASM_MARK
    or a
    sbc hl,de
    pop hl
    jr nz,run_invalid
    dec bc
    dec bc
    ld (runSize),bc
    push hl                     ; the code, where it is now
    ld hl,(vatBottomPtr)
    ld de,(userMemEnd)
    or a
    sbc hl,de                   ; the free memory
    or a
    sbc hl,bc
    pop hl
    jr c,run_no_room
    push hl
    call mem_open
    pop hl
    ld bc,(runSize)
    add hl,bc                   ; the code moved up with the data
    ld de,progStart
    ldir
    xor a
    ld (runPage),a
    ld hl,progStart
    ld bc,(runSize)
    call run_call
    call run_machine
    call mem_close
    jr run_back

run_invalid:
    ld hl,str_err_invalid
    jr run_say

run_no_room:
    ld hl,str_err_memory
    ; fall through

; The home screen comes back with the answer at HL below the cursor's line.
run_say:
    push hl
    call app_unmap
    pop hl
    call home_say
    call text_redraw
    jp draw_cursor

; Calls the code at HL with A as it is, IY = sysFlags and interrupts on; it
; returns here when the code returns.
run_call:
    ld iy,sysFlags
    push af
    xor a
    ld (linkPending),a          ; whatever the link began is forgotten
    ld (modState),a
    pop af
    ei
    jp (hl)

; After a program or an application: the machine as the firmware keeps it,
; then the home screen.
run_back:
    call run_machine
    call lcd_init
    jp home_redraw

; The memory map, the interrupt sources and IY as boot sets them.
run_machine:
    di
    ld iy,sysFlags
    im 1
    ld a,MAP_SETUP
    out (PORT_MAP),a
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    ld a,(chipKind)
    or a
    ld a,RAM_PAGE_STD
    jr z,.bank
    xor a
    out (PORT_RAM_C),a
    ld a,RAM_PAGE_GILT
.bank:
    out (PORT_BANK_B),a
    xor a
    out (PORT_LINK),a
    ld a,(irqMask)
    out (PORT_INT_MASK),a
    ei
    ret

; Makes room for (runSize) bytes at progStart: the variable data move up and
; the table's data addresses follow.
mem_open:
    ld hl,(userMemEnd)
    ld de,progStart
    or a
    sbc hl,de
    ld b,h
    ld c,l                      ; BC = the bytes of data
    ld hl,(userMemEnd)
    dec hl                      ; the last of them
    push hl
    ld de,(runSize)
    add hl,de
    ex de,hl                    ; DE = where it goes
    pop hl
    ld a,b
    or c
    jr z,.opened
    lddr
.opened:
    ld hl,(userMemEnd)
    ld de,(runSize)
    add hl,de
    ld (userMemEnd),hl
    jr vat_shift

; Gives the (runSize) bytes at progStart back: the data move down again.
mem_close:
    ld hl,(userMemEnd)
    ld de,(runSize)
    or a
    sbc hl,de
    ld (userMemEnd),hl
    ld de,progStart
    or a
    sbc hl,de
    ld b,h
    ld c,l                      ; BC = the bytes of data
    ld hl,progStart
    ld de,(runSize)
    add hl,de                   ; where they are now
    ld de,progStart
    ld a,b
    or c
    jr z,.closed
    ldir
.closed:
    ld hl,0
    ld de,(runSize)
    or a
    sbc hl,de
    ex de,hl                    ; DE = the way back
    ; fall through

; DE is added to the data address of every variable in RAM.
vat_shift:
    ld hl,VAT_TOP
.entry:
    call vat_at_bottom
    ret z
    push hl
    if MODEL_K3
    dec hl                      ; the address, low byte first
    ld c,(hl)
    dec hl
    ld b,(hl)
    else
    ld bc,-5
    add hl,bc
    ld a,(hl)                   ; the page: 0 = RAM
    or a
    jr nz,.kept
    inc hl                      ; the address, high byte below the low
    ld b,(hl)
    inc hl
    ld c,(hl)
    dec hl
    endif
    push hl
    ld h,b
    ld l,c
    add hl,de
    ld b,h
    ld c,l
    pop hl
    ld (hl),b
    inc hl
    ld (hl),c
.kept:
    pop hl
    call var_entry_next
    jr .entry
