; The listings a REQ asks for by its type byte: the directory (19h) and the
; application list (27h).
;
; Directory: ACK, DATA with the free memory (3 bytes, low byte first), then
; each ACK from the computer gets the next variable's VAR (the header a REQ
; answer carries) and, after the last, EOT. Window, zoom and table settings
; are kept but not listed (a calculator always has them).
;
; Application list: ACK, then a VAR (size, type 27h, no name) announcing the
; headers of the applications in flash; the computer's CTS gets ACK and one
; DATA with the headers one after another and an FFh behind them, its next
; CTS ACK and EOT. No application: SKIP. A header goes up to its program
; field (tag 80h, field 7xh), at most APP_HEADER_MAX bytes; the list holds as
; many as the link buffer takes. Replaced applications are not listed.

DIR_TYPE:        equ 19h
APPS_TYPE:       equ 27h
APP_HEADER_MAX:  equ 96         ; the link buffer lists 10 applications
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

; The computer's ACK during a listing: the next entry, or the end. The
; settings a calculator always keeps (name form NAME_EMPTY) are not listed.
dir_next:
    ld hl,(linkDirCursor)
.entry:
    ld de,(vatBottomPtr)
    or a
    sbc hl,de
    add hl,de
    jr z,.end
    ld a,(hl)
    call var_name_form
    cp NAME_EMPTY
    jr nz,.listed
    call var_entry_next
    jr .entry
.listed:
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

; linkBuffer := the headers of the live applications in the application
; area, in the order they fill it, and FFh; BC := its length. Z when there is
; none. The headers that fit the link buffer are listed.
apps_collect:
    ld de,linkBuffer
    ld hl,apps_collect_visit
    call app_walk
    call app_unmap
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

; A visitor of app_walk: the header's fields up to its end (HL), at most
; APP_HEADER_MAX bytes, to DE (DE ends behind them); stops the walk when the
; link buffer has no room for another header and the end mark.
apps_collect_visit:
    push bc
    push hl
    ld hl,linkBuffer + LINK_BUFFER_SIZE - APP_HEADER_MAX - 1
    or a
    sbc hl,de
    pop hl
    jr c,.full
    ld a,h
    cp 40h
    ld a,APP_HEADER_MAX
    jr nz,.length
    ld a,l
    cp APP_HEADER_MAX
    jr c,.length
    ld a,APP_HEADER_MAX
.length:
    ld c,a
    ld b,0
    or a
    jr z,.copied
    ld hl,4000h
    ldir
.copied:
    pop bc
    or 1
    ret
.full:
    pop bc
    xor a
    ret
