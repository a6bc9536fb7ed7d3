; Variables in RAM. Their data grow up from userMem to (userMemEnd); the
; variable table grows down from VAT_TOP, one entry per variable, read
; downward from its type byte:
;   QW-K5 Plus: type, 0, version, data address low, high, page (0 = RAM), name
;   QW-K3:      type, data address low, high, name
; A name is three bytes (token, index, third byte) or, for the types with
; counted names, a count byte followed by that many characters. (vatBottomPtr)
; is where the next entry's type byte goes, VAT_TOP while the table is empty.

NAME_NONE:       equ 0          ; name forms, by type (name_forms)
NAME_FIXED:      equ 1
NAME_COUNTED:    equ 2
LIST_TOKEN:      equ 5Dh        ; a list name: token, then its index (may be 0)

; Checks the variable announced in linkVarHeader: its type must have a name
; form and its data and table entry must fit between userMemEnd and the
; table. A := 0 when it can be stored, else the SKIP reason. Sets
; linkEntrySize and linkNameLen.
var_prepare:
    ld a,(linkVarType)
    and 1Fh
    ld e,a
    ld d,0
    ld hl,name_forms
    add hl,de
    ld a,(hl)
    cp NAME_FIXED
    jr c,.refuse
    ld b,3                      ; fixed: three bytes, no count
    ld c,0
    jr z,.sized
    call var_name_length
    or a
    jr z,.refuse
    ld c,a
    ld b,a
    inc b                       ; the count byte and the characters
.sized:
    ld a,c
    ld (linkNameLen),a
    ld a,b
    add a,VAT_ENTRY_FIXED
    ld (linkEntrySize),a
    ld e,a
    ld d,0
    ld hl,(linkVarSize)
    add hl,de
    jr c,.full
    ex de,hl                    ; DE = bytes needed
    ld hl,(vatBottomPtr)
    ld bc,(userMemEnd)
    or a
    sbc hl,bc                   ; HL = bytes free
    jr c,.full
    or a
    sbc hl,de
    jr c,.full
    xor a
    ret
.refuse:
    ld a,SKIP_REFUSED
    ret
.full:
    ld a,SKIP_MEMORY
    ret

; A := length of the counted name in linkVarName: up to its first zero byte,
; but at least two for a list named by token and index (index 0 is L1).
var_name_length:
    ld hl,linkVarName
    ld b,8
    ld c,0
.count:
    ld a,(hl)
    or a
    jr z,.counted
    inc hl
    inc c
    djnz .count
.counted:
    ld a,(linkVarName)
    cp LIST_TOKEN
    ld a,c
    ret nz
    cp 2
    ret nc
    ld a,2
    ret

; Enters the variable announced in linkVarHeader, whose data have just been
; received at (userMemEnd), into the table, and moves userMemEnd past them.
var_store:
    ld hl,(vatBottomPtr)
    ld a,(linkVarType)
    ld (hl),a
    dec hl
    if MODEL_K3
    else
    ld (hl),0
    dec hl
    ld a,(linkVarVersion)
    ld (hl),a
    dec hl
    endif
    ld de,(userMemEnd)
    ld (hl),e
    dec hl
    ld (hl),d
    dec hl
    if MODEL_K3
    else
    ld (hl),0                   ; page 0: the data are in RAM
    dec hl
    endif
    ld de,linkVarName
    ld a,(linkNameLen)
    ld b,3
    or a
    jr z,.name
    ld (hl),a
    dec hl
    ld b,a
.name:
    ld a,(de)
    ld (hl),a
    inc de
    dec hl
    djnz .name
    ld (vatBottomPtr),hl
    ld hl,(userMemEnd)
    ld de,(linkVarSize)
    add hl,de
    ld (userMemEnd),hl
    ret
