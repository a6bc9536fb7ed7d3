; QW-K3: Enter on the home screen carries out the cursor's line when it is a
; command this firmware knows. It knows one, "DelVar " and a name, which
; deletes that variable the way the DEL packet does. Any other line is text,
; and Enter just moves the cursor to the next line.
;
; The name is read back from what was typed and pasted (the rest of the line
; after "DelVar "; trailing blanks ignored):
;   a name_tokens text: Pic1, Y1 with a small  its two name bytes
;   1, Str1, GDB1, ..., and the built-in lists
;   (L with a small 1-6)
;   the list marker and 1-5 characters     a list: 5Dh and the characters;
;                                          when no list has that name, the
;                                          marker, L and a digit 1-6 name the
;                                          built-in list (5Dh and the digit's
;                                          value), as the catalog's marker and
;                                          the keys L, 1 spell list 1
;   1-8 characters                         the characters (real, program, ...)
; Characters are A-Z, 0-9 and theta (5Bh); a name does not begin with a digit.
; The first variable in the table whose name field (as the link's headers
; carry it, 8 bytes zero-padded) is that name goes. The answer goes on the
; next line: "Done" at its right end, "ERR:SYNTAX" when the rest is no name,
; "ERR:UNDEFINED" when no variable has it (nothing changes).
;
; The search uses the link's variable header (var_describe), so a command
; forgets whatever link exchange was pending, as a broken-off packet does.

DELVAR_LENGTH:   equ 7          ; "DelVar " (str_delvar)
DELVAR_CELLS:    equ TEXT_COLUMNS - DELVAR_LENGTH  ; cells the name may take
NAME_TEXT:       equ 6          ; name_tokens: text field, then two name bytes
NAME_TOKEN:      equ NAME_TEXT + 2

; Enter on the home screen (home_act).
home_enter:
    ld a,(cursorPos)
    and 0F0h
    call cell_address           ; HL = the line's first cell
    ld de,str_delvar
    ld b,DELVAR_LENGTH
.command:
    ld a,(de)
    cp (hl)
    jp nz,text_newline
    inc de
    inc hl
    djnz .command
    call delvar_name
    ld hl,str_err_syntax
    jr nz,.answer
    call delvar_find
    jr z,.found
    call delvar_builtin_list
    ld hl,str_err_undefined
    jr nz,.answer
    call delvar_find
    ld hl,str_err_undefined
    jr nz,.answer
.found:
    call var_delete
    ld hl,str_done
.answer:
    xor a
    ld (linkPending),a
    push hl
    call text_newline
    pop hl
.print:
    ld a,(hl)
    or a
    jr z,.printed
    push hl
    call text_put
    pop hl
    inc hl
    jr .print
.printed:
    ld a,(cursorPos)            ; "Done" fills its line: the cursor is on the next
    and TEXT_COLUMNS - 1
    ret z
    jp text_newline

; HL = the first cell after "DelVar ": delName := the name field the rest of
; the line names. NZ when it names nothing.
delvar_name:
    push hl
    ld hl,delName
    ld b,NAME_FIELD_SIZE
.clear:
    ld (hl),0
    inc hl
    djnz .clear
    pop hl
    ld c,DELVAR_CELLS
    call delvar_token
    jr z,delvar_rest
    ld de,delName
    ld b,NAME_FIELD_SIZE
    ld a,(hl)
    cp CHAR_LIST
    jr nz,.first
    ld a,LIST_TOKEN
    ld (de),a
    inc de
    inc hl
    dec c
    ld b,5                      ; a list name's characters
.first:
    ld a,(hl)
    call name_char
    jr c,delvar_bad
    cp 'A'
    jr c,delvar_bad             ; a digit
.char:
    ld a,(hl)
    call name_char
    jr c,delvar_rest
    ld (de),a
    inc de
    inc hl
    dec c
    djnz .char
    ; fall through

; HL = a cell, C = the cells left on the line: Z when they are all blank.
delvar_rest:
    ld a,c
    or a
    ret z
.blank:
    ld a,(hl)
    cp ' '
    ret nz
    inc hl
    dec c
    jr nz,.blank
    ret

delvar_bad:
    or 1
    ret

; HL = a cell, C = the cells left: when a name_tokens text starts there, Z,
; delName := its name bytes, HL and C past it. Else NZ, HL and C kept.
delvar_token:
    ld de,name_tokens
.entry:
    ld a,(de)
    or a
    jr z,delvar_bad
    push hl
    push de
    ld b,c
.compare:
    ld a,(de)
    or a
    jr z,.match
    inc b
    dec b
    jr z,.differ                ; the line ends before the text
    cp (hl)
    jr nz,.differ
    inc de
    inc hl
    dec b
    jr .compare
.differ:
    pop de
    ld hl,NAME_TOKEN
    add hl,de
    ex de,hl                    ; the next entry
    pop hl
    jr .entry
.match:
    pop de                      ; the entry
    pop af                      ; (the first cell)
    ld c,b
    push hl
    ld hl,NAME_TEXT
    add hl,de
    ld a,(hl)
    ld (delName),a
    inc hl
    ld a,(hl)
    ld (delName + 1),a
    pop hl
    xor a
    ret

; A = a cell: A := the name byte it stands for, C flag when it is none.
name_char:
    cp CHAR_THETA
    jr nz,.digit
    ld a,THETA_IN_NAME
    ret                         ; NC from the compare
.digit:
    cp '0'
    ret c
    cp '9' + 1
    ccf
    ret nc
    cp 'A'
    ret c
    cp 'Z' + 1
    ccf
    ret

; When delName is a list name spelled L and a digit 1-6: Z, and delName :=
; the built-in list's name field (5Dh, the digit's value). Else NZ.
delvar_builtin_list:
    ld hl,delName
    ld a,(hl)
    cp LIST_TOKEN
    ret nz
    inc hl
    ld a,(hl)
    cp 'L'
    ret nz
    inc hl
    ld a,(hl)
    sub '1'
    jr c,delvar_bad
    cp 6
    jr nc,delvar_bad
    inc a                       ; the list's number, 1-6
    inc hl
    ld c,(hl)
    inc c
    dec c
    jr nz,delvar_bad            ; more characters: a list of its own
    dec hl
    ld (hl),0
    dec hl
    ld (hl),a
    xor a
    ret

; Z when a variable named delName is in the table, with linkEntry and the
; rest set as var_find sets them (for var_delete).
delvar_find:
    ld hl,VAT_TOP
.vat_entry:
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,delvar_bad
    call var_describe           ; linkVarType, linkVarName; HL := the next entry
    push hl
    ld hl,linkVarName
    ld de,delName
    ld b,NAME_FIELD_SIZE
.name_compare:
    ld a,(de)
    cp (hl)
    jr nz,.name_differ
    inc hl
    inc de
    djnz .name_compare
    pop hl
    jp var_find                 ; the same entry: the first of that type and name
.name_differ:
    pop hl
    jr .vat_entry
