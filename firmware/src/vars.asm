; Variables in RAM. Their data grow up from userMem to (userMemEnd); the
; variable table grows down from VAT_TOP, one entry per variable, read
; downward from its type byte:
;   QW-K5 Plus: type, flag (80h archived), version, data address low, high,
;               page (0 = RAM), name
;   QW-K3:      type, data address low, high, name
; A name is three bytes (token, index, third byte) or, for the types with
; counted names, a count byte followed by that many characters; the window,
; zoom and table settings have none (one of each). (vatBottomPtr) is where
; the next entry's type byte goes, VAT_TOP while the table is empty.
;
; A variable that comes in under the name of one already there replaces it
; once its data have arrived whole (var_take): the old one's data and entry
; go, as DEL removes them. The types that share one name (name_kinds: a real
; and a complex A, a list and a complex list, a program and a protected
; program) replace each other. Archived variables are kept in RAM like the
; others; the flag keeps them archived for the listings and for REQ.

NAME_NONE:       equ 0          ; name forms, by type (name_forms): not kept
NAME_FIXED:      equ 1
NAME_COUNTED:    equ 2
NAME_EMPTY:      equ 3          ; kept without a name, not listed (settings)
LIST_TOKEN:      equ 5Dh        ; a list name: token, then its index (may be 0)
NAME_FIELD_SIZE: equ 8          ; a name as VAR headers carry it
THETA_IN_NAME:   equ 5Bh        ; theta as variable names spell it

; Checks the variable announced in linkVarHeader: its type must have a name
; form and its data and table entry must fit between userMemEnd and the
; table. A := 0 when it can be stored, else the SKIP reason. Sets
; linkEntrySize, linkNameLen and linkNameForm.
var_prepare:
    ld a,(linkVarType)
    call var_name_form
    ld (linkNameForm),a
    cp NAME_FIXED
    jr c,.refuse
    ld b,3                      ; fixed: three bytes, no count
    ld c,0
    jr z,.sized
    ld b,c                      ; no name: no bytes
    cp NAME_EMPTY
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
    ld a,(linkVarFlag)
    ld (hl),a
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
    ld a,(linkNameForm)
    cp NAME_EMPTY
    jr z,.stored
    ld b,3
    cp NAME_FIXED
    jr z,.name
    ld a,(linkNameLen)
    ld (hl),a
    dec hl
    ld b,a
.name:
    ld a,(de)
    ld (hl),a
    inc de
    dec hl
    djnz .name
.stored:
    ld (vatBottomPtr),hl
    ld hl,(userMemEnd)
    ld de,(linkVarSize)
    add hl,de
    ld (userMemEnd),hl
    ret

; HL = a place in the variable table: Z when it is the table's bottom, where
; no entry begins. Keeps every register.
vat_at_bottom:
    push de
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    pop de
    ret

; A := the name form of type A (name_forms). Keeps HL and DE.
var_name_form:
    and 1Fh
    push hl
    ld c,a
    ld b,0
    ld hl,name_forms
    add hl,bc
    ld a,(hl)
    pop hl
    ret

; HL = an entry's type byte. DE := its data address, HL := the first byte of
; its name, B := the bytes its name takes in the table (3 fixed, the count
; byte and the characters, or 0).
var_entry_info:
    ld a,(hl)
    push af
    dec hl
    if MODEL_K3
    else
    dec hl                      ; 0, version
    dec hl
    endif
    ld e,(hl)
    dec hl
    ld d,(hl)
    dec hl
    if MODEL_K3
    else
    dec hl                      ; page
    endif
    pop af
    call var_name_form
    ld b,3
    cp NAME_FIXED
    ret z
    ld b,0
    cp NAME_COUNTED
    ret nz
    ld b,(hl)
    inc b
    ret

; HL = an entry's type byte: HL := the next entry's (the table grows down).
var_entry_next:
    push de
    push hl
    call var_entry_info
    pop hl
    ld a,VAT_ENTRY_FIXED
    add a,b
    ld e,a
    ld d,0
    or a
    sbc hl,de
    pop de
    ret

; Finds the variable whose type and name are in linkVarHeader (as REQ and DEL
; carry them). Z when found, with linkEntry, linkDataAddr, linkDataSize,
; linkEntryName, linkEntrySize and (QW-K5 Plus) linkVarVersion and
; linkVarFlag set.
var_find:
    ld a,(linkVarType)
    call var_name_form
    ld (linkNameForm),a
    cp NAME_FIXED
    jr c,.none                  ; a type this firmware never keeps
    ld c,0
    cp NAME_COUNTED
    jr nz,.form
    call var_name_length
    ld c,a
.form:
    ld a,c
    ld (linkNameLen),a          ; 0 for a fixed name and for none
    ld hl,VAT_TOP
.entry:
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,.none
    ld a,(linkVarType)
    cp (hl)
    jr nz,.skip
    ld (linkEntry),hl
    call var_entry_info
    ld (linkDataAddr),de
    ld (linkEntryName),hl
    ld a,VAT_ENTRY_FIXED
    add a,b
    ld (linkEntrySize),a
    call var_name_matches
    jr z,.found
    ld hl,(linkEntry)
.skip:
    call var_entry_next
    jr .entry
.found:
    call var_entry_size
    xor a
    ret
.none:
    or 1
    ret

; With linkEntry and linkDataAddr set: linkDataSize := the entry's data size
; (up to the next entry's data, or to the end of the data for the last one)
; and (QW-K5 Plus) linkVarFlag and linkVarVersion := its flag and version.
; HL := the next entry.
var_entry_size:
    if MODEL_K3
    else
    ld hl,(linkEntry)
    dec hl
    ld a,(hl)
    ld (linkVarFlag),a
    dec hl
    ld a,(hl)
    ld (linkVarVersion),a
    endif
    ld hl,(linkEntry)
    call var_entry_next
    push hl
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    ld de,(userMemEnd)
    jr z,.last
    call var_entry_info
.last:
    ex de,hl
    ld de,(linkDataAddr)
    or a
    sbc hl,de
    ld (linkDataSize),hl
    pop hl
    ret

; HL = an entry's type byte: linkVarHeader := the header a VAR of it
; carries (size, type, name padded with zeros, version, flag), HL := the
; next entry.
var_describe:
    ld (linkEntry),hl
    ld a,(hl)
    ld (linkVarType),a
    ld hl,linkVarName
    ld b,10                     ; name, version, flag
.clear:
    ld (hl),0
    inc hl
    djnz .clear
    ld hl,(linkEntry)
    call var_entry_info         ; DE = data, HL = name
    ld (linkDataAddr),de
    ld a,(linkVarType)
    call var_name_form
    ld de,linkVarName
    ld b,3
    cp NAME_FIXED
    jr z,.copy
    cp NAME_COUNTED
    jr nz,.named
    ld a,(hl)                   ; the count, at most the 8 bytes of the field
    dec hl
    or a
    jr z,.named
    cp 9
    jr c,.fits
    ld a,8
.fits:
    ld b,a
.copy:
    ld a,(hl)
    ld (de),a
    inc de
    dec hl
    djnz .copy
.named:
    call var_entry_size
    push hl
    ld hl,(linkDataSize)
    ld (linkVarSize),hl
    pop hl
    ret

; Z when the name at (linkEntryName), read downward, is the one in
; linkVarName by linkNameForm: 3 fixed bytes, linkNameLen characters behind
; their count, or none (always the same).
var_name_matches:
    ld a,(linkNameForm)
    cp NAME_EMPTY
    ret z
    ld hl,(linkEntryName)
    ld de,linkVarName
    ld b,3
    cp NAME_FIXED
    jr z,.compare
    ld a,(linkNameLen)
    cp (hl)
    ret nz
    ld b,a
    dec hl
.compare:
    ld a,(de)
    cp (hl)
    ret nz
    inc de
    dec hl
    djnz .compare
    ret

; A := the kind of name type A has (name_kinds): types of one kind share
; their names. Keeps BC, DE, HL.
var_kind:
    and 1Fh
    push hl
    push bc
    ld c,a
    ld b,0
    ld hl,name_kinds
    add hl,bc
    ld a,(hl)
    pop bc
    pop hl
    ret

; Z when a variable of the announced variable's kind and name (the 8-byte
; field as VAR headers carry it) is in the table, with linkEntry,
; linkDataAddr, linkDataSize and linkEntrySize set for var_delete. Keeps
; the announced header in linkVarHeader.
var_find_same:
    ld hl,linkVarHeader
    ld de,linkNewHeader
    ld bc,VAR_HEADER_LENGTH
    ldir
    ld hl,VAT_TOP
.same_entry:
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,.same_none
    call var_describe           ; the entry's type and name; HL := the next entry
    push hl
    ld a,(linkNewHeader + 2)
    call var_kind
    ld c,a
    ld a,(linkVarType)
    call var_kind
    cp c
    jr nz,.same_other
    ld hl,linkNewHeader + 3
    ld de,linkVarName
    ld b,NAME_FIELD_SIZE
.same_name:
    ld a,(de)
    cp (hl)
    jr nz,.same_other
    inc de
    inc hl
    djnz .same_name
    pop hl
    ld hl,(linkEntry)
    call var_entry_info
    ld a,VAT_ENTRY_FIXED
    add a,b
    ld (linkEntrySize),a
    call .same_restore
    xor a
    ret
.same_other:
    pop hl
    jr .same_entry
.same_none:
    call .same_restore
    or 1
    ret
.same_restore:
    ld hl,linkNewHeader
    ld de,linkVarHeader
    ld bc,VAR_HEADER_LENGTH
    ldir
    ret

; The announced variable's data have arrived at (userMemEnd): one of its
; kind and name already there goes first (its data leave, the new data move
; down with the rest), then the new one enters the table.
var_take:
    call var_find_same
    jp nz,var_store
    ld hl,(userMemEnd)          ; the new data count as data while the old go
    ld de,(linkVarSize)
    add hl,de
    ld (userMemEnd),hl
    call var_delete
    ld hl,(userMemEnd)
    ld de,(linkVarSize)
    or a
    sbc hl,de
    ld (userMemEnd),hl
    jp var_store

; Removes the variable var_find found: its data leave the data area (the
; data above move down and their table addresses follow), its entry leaves
; the table (the entries below move up).
var_delete:
    ld hl,(linkEntry)           ; table addresses of the later variables
    call var_entry_next
.adjust:
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,.data
    push hl
    if MODEL_K3
    dec hl
    else
    ld de,-3
    add hl,de
    endif
    ld e,(hl)
    dec hl
    ld d,(hl)
    push hl
    ex de,hl
    ld de,(linkDataSize)
    or a
    sbc hl,de
    ex de,hl
    pop hl
    ld (hl),d
    inc hl
    ld (hl),e
    pop hl
    call var_entry_next
    jr .adjust
.data:
    ld hl,(linkDataAddr)        ; the data above move down over it
    ld de,(linkDataSize)
    add hl,de                   ; HL = first byte after it
    push hl
    ex de,hl
    ld hl,(userMemEnd)
    or a
    sbc hl,de                   ; HL = bytes above it
    ld b,h
    ld c,l
    pop hl
    ld de,(linkDataAddr)
    ld a,b
    or c
    jr z,.moved
    ldir
.moved:
    ld hl,(userMemEnd)
    ld de,(linkDataSize)
    or a
    sbc hl,de
    ld (userMemEnd),hl
    ld a,(linkEntrySize)        ; the table below the entry moves up over it
    ld e,a
    ld d,0
    ld hl,(linkEntry)
    or a
    sbc hl,de                   ; HL = the byte just below the entry
    push hl
    ld de,(vatBottomPtr)
    or a
    sbc hl,de                   ; HL = bytes below it
    ld b,h
    ld c,l
    pop hl
    ld de,(linkEntry)
    ld a,b
    or c
    jr z,.shifted
    lddr
.shifted:
    ld a,(linkEntrySize)
    ld e,a
    ld d,0
    ld hl,(vatBottomPtr)
    add hl,de
    ld (vatBottomPtr),hl
    ret
