; The listings a REQ asks for by its type byte: the directory (19h) and the
; application list (27h).
;
; Directory: ACK, DATA with the free memory (3 bytes, low byte first), then
; each ACK from the computer gets the next variable's VAR (the header a REQ
; answer carries) and, after the last, EOT.
;
; Application list: ACK, then a VAR (size, type 27h, no name) announcing the
; headers of the applications in flash; the computer's CTS gets ACK and one
; DATA with the headers one after another and an FFh behind them, its next
; CTS ACK and EOT. No application: SKIP. A header goes up to its program
; field (tag 80h, field 7xh), at most APP_HEADER_MAX bytes, so the list fits
; the link buffer.

DIR_TYPE:        equ 19h
APPS_TYPE:       equ 27h
APP_HEADER_MAX:  equ 96         ; 10 pages of applications x 96 < LINK_BUFFER_SIZE
FREE_BYTES:      equ 3

; A = the type byte of a REQ: a listing's goes on to the listing (the return
; address is dropped); any other returns.
listing_wanted:
    cp DIR_TYPE
    jr z,.directory
    cp APPS_TYPE
    ret nz
    pop hl
    jp apps_begin
.directory:
    pop hl
    ; fall through

dir_begin:
    ld a,CMD_ACK
    call packet_answer
    ld hl,(vatBottomPtr)
    ld de,(userMemEnd)
    or a
    sbc hl,de
    ld (linkBuffer),hl
    xor a
    ld (linkBuffer + 2),a
    ld hl,VAT_TOP
    ld (linkDirCursor),hl
    ld a,PENDING_DIR
    ld (linkPending),a
    ld hl,linkBuffer
    ld bc,FREE_BYTES
    jp packet_send_data

; The computer's ACK during a listing: the next entry, or the end.
dir_next:
    ld hl,(linkDirCursor)
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,.end
    call var_describe
    ld (linkDirCursor),hl
    ld hl,linkVarHeader
    ld bc,VAR_HEADER_LENGTH
    ld a,CMD_VAR
    jp packet_send_packet
.end:
    xor a
    ld (linkPending),a
    ld a,CMD_EOT
    jp packet_answer

apps_begin:
    ld a,CMD_ACK
    call packet_answer
    call apps_collect
    jr nz,.some
    ld a,SKIP_NOT_FOUND
    jp packet_skip
.some:
    ld (linkAppsLength),bc
    ld hl,linkVarHeader
    ld b,VAR_HEADER_LENGTH
.clear:
    ld (hl),0
    inc hl
    djnz .clear
    ld hl,(linkAppsLength)
    ld (linkVarSize),hl
    ld a,APPS_TYPE
    ld (linkVarType),a
    ld a,PENDING_APPS
    ld (linkPending),a
    ld hl,linkVarHeader
    ld bc,VAR_HEADER_LENGTH
    ld a,CMD_VAR
    jp packet_send_packet

apps_send:
    ld a,PENDING_APPS_END
    ld (linkPending),a
    ld a,CMD_ACK
    call packet_answer
    ld hl,linkBuffer
    ld bc,(linkAppsLength)
    jp packet_send_data

apps_end:
    xor a
    ld (linkPending),a
    ld a,CMD_ACK
    call packet_answer
    ld a,CMD_EOT
    jp packet_answer

; linkBuffer := the headers of the applications in the application area, in
; the order they fill it, and FFh; BC := its length. Z when there is none.
; The applications lie one after another from the area's first page; the
; first page that does not begin with a header ends them.
apps_collect:
    ld de,linkBuffer
    if MODEL_K3
    ld b,APP_PAGE_LOW
    else
    ld b,APP_PAGE_HIGH
    endif
.page:
    ld a,b
    out (PORT_BANK_A),a
    ld a,(4000h)
    cp 80h
    jr nz,.done
    ld a,(4001h)
    and 0F0h
    jr nz,.done
    push bc
    call app_header_copy        ; C := its pages
    ld a,c
    pop bc
    if MODEL_K3
    add a,b
    jr c,.done
    cp APP_PAGE_HIGH + 1
    jr nc,.done
    else
    ld c,a
    ld a,b
    sub c
    jr c,.done
    cp APP_PAGE_LOW
    jr c,.done
    endif
    ld b,a
    jr .page
.done:
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    ld a,0FFh
    ld (de),a
    inc de
    ex de,hl
    ld de,linkBuffer
    or a
    sbc hl,de
    ld b,h
    ld c,l
    dec hl
    ld a,h
    or l
    ret

; The application whose first page is in bank A: its header fields up to
; the program field go to DE (DE ends behind them), C := its page count
; (field 80h 8xh, 1 when it has none). A field is a tag, a byte with the
; field id in its high and the size code in its low four bits, and its bytes:
; size code 0-12 bytes, or (13, 14) a count of 1 or 2 bytes and that many;
; containers (80h id 0 with its 4 length bytes, tag 03h) are entered.
app_header_copy:
    ld hl,4000h
    ld a,1
    ld (linkAppPages),a
.field:
    ld a,l
    cp APP_HEADER_MAX - 1
    jr nc,.copy
    ld a,(hl)
    cp 0FFh
    jr z,.copy
    inc hl
    cp 03h
    jr z,.entered
    cp 80h
    jr z,.tagged
    cp 81h
    jr nz,.sized
.tagged:
    ld a,(hl)
    and 0F0h
    cp 70h
    jr z,.program
    or a
    jr z,.container
    cp 80h
    jr nz,.sized
    ld a,(hl)                   ; the page count: the last of its bytes
    and 0Fh
    jr z,.sized
    push hl
    push de
    ld e,a
    ld d,0
    add hl,de
    ld a,(hl)
    pop de
    pop hl
    or a
    jr z,.sized
    ld (linkAppPages),a
.sized:
    ld a,(hl)                   ; HL = the field's second byte
    inc hl
    and 0Fh
    cp 13
    jr c,.pass
    jr z,.count1
    cp 14
    jr nz,.four
    ld a,(hl)                   ; two count bytes, high first
    inc hl
    or a
    jr nz,.copy                 ; more than a header holds
    ld a,(hl)
    inc hl
    jr .pass
.count1:
    ld a,(hl)
    inc hl
    jr .pass
.four:
    ld a,4
.pass:
    push de
    ld e,a
    ld d,0
    add hl,de
    pop de
    ld a,h                      ; past the header's room: stop there
    cp 40h
    jr nz,.copy
    jr .field
.container:
    inc hl
    ld a,4
    jr .pass
.entered:
    inc hl
    jr .field
.program:
    dec hl
.copy:                          ; the bytes before HL, at most APP_HEADER_MAX
    ld bc,-4000h
    add hl,bc
    ld a,h
    or a
    jr nz,.capped
    ld a,l
    cp APP_HEADER_MAX
    jr c,.length
.capped:
    ld a,APP_HEADER_MAX
.length:
    ld c,a
    ld b,0
    or a
    jr z,.pages
    ld hl,4000h
    ldir
.pages:
    ld a,(linkAppPages)
    ld c,a
    ret
