; The flash applications in the application area: walking them, reading
; their headers, finding one by name, replacing an older copy, and sending
; one back over the link block by block.
;
; The area runs from (appPageFirst) to (appPageLast) in the direction it fills
; (QW-K5 Plus family: downward; QW-K3: upward). Applications lie one after
; another from its first page; each begins with its header (80h, then a field
; byte with id 0) on its first page and takes the pages its header counts.
; An application that another of its name replaced keeps its pages with the
; header's first byte cleared (00h): walks pass over it, nothing lists it.
; The first page that begins no header ends the applications.

APP_NONE:        equ 0          ; what a page begins (app_kind)
APP_LIVE:        equ 1
APP_DELETED:     equ 2
APP_BLOCK:       equ 128        ; bytes of a block an application is sent back in

; Sets the application area of this chip (boot).
app_area_init:
    if MODEL_K3
    ld a,APP_PAGE_FIRST
    else
    ld a,(chipKind)
    or a
    ld a,APP_PAGE_FIRST
    jr z,.first
    ld a,APP_PAGE_FIRST_GILT
.first:
    endif
    ld (appPageFirst),a
    ld a,APP_PAGE_LAST
    ld (appPageLast),a
    ret

; B := B moved on by A pages in the direction the area fills; carry when
; that leaves the area. Uses A, C.
app_area_step:
    if MODEL_K3
    add a,b
    ret c
    ld b,a
    ld a,(appPageLast)
    cp b                        ; carry when B is past the last page
    ret
    else
    ld c,a
    ld a,b
    sub c
    ret c
    ld b,a
    ld a,(appPageLast)
    ld c,a
    ld a,b
    cp c                        ; carry when B is below the last page
    ret
    endif

; Bank A shows flash page 0 again. Keeps every register but A.
app_unmap:
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    ret

; Maps page B into bank A; A := what the page begins: APP_LIVE (80h and a
; field byte with id 0), APP_DELETED (the same with 00h), else APP_NONE.
; Keeps BC, DE, HL.
app_kind:
    ld a,b
    out (PORT_BANK_A),a
    ld a,(4001h)
    and 0F0h
    jr nz,.none
    ld a,(4000h)
    cp 80h
    ld a,APP_LIVE
    ret z
    ld a,(4000h)
    or a
    ld a,APP_DELETED
    ret z
.none:
    xor a
    ret

; Walks the applications from the first page of the area. For each live one
; it jumps to the routine at HL (the visitor) with the application's first
; page in B and in bank A, its header read (app_header_scan) and HL at the
; header's end. A visitor keeps B, may use A, C, DE (its own state), HL, and
; returns Z to stop the walk there. Z when a visitor stopped it (bank A keeps
; that page); NZ when the applications ended, with B the first page after
; them, carry set when that is past the area, and bank A back on page 0.
app_walk:
    ld (appVisitor),hl
    ld a,(appPageFirst)
    ld b,a
.walk_page:
    call app_kind
    cp APP_NONE
    jr z,.walk_end
    ld c,a
    call app_header_scan
    ld a,c
    cp APP_LIVE
    jr nz,.walk_next
    call .walk_visit
    ret z
.walk_next:
    ld a,(hdrPages)
    call app_area_step
    jr nc,.walk_page
    call app_unmap
    or 1
    scf
    ret
.walk_end:
    call app_unmap
    or 1
    ret
.walk_visit:                         ; to the visitor, with HL kept
    push hl
    ld hl,(appVisitor)
    ex (sp),hl
    ret

; Visitors of app_walk.
app_visit_all:                  ; passes every application
    or 1
    ret
app_visit_count:                ; E := E + 1
    inc e
    or 1
    ret
app_visit_nth:                  ; stops at application E (from 0), counting E down
    ld a,e
    dec e
    or a
    ret
app_visit_other_named:          ; stops at one named nameField that is not at linkFlashBase
    ld a,(linkFlashBase)
    cp b
    jr nz,app_name_is
    or 1
    ret

; Z when the name field of the header app_header_scan read is nameField
; (its bytes, then zeros, to NAME_FIELD_SIZE). Keeps B. Also a visitor.
app_name_is:
    push bc
    ld a,(hdrNameLen)
    ld c,a
    ld b,NAME_FIELD_SIZE
    ld hl,(hdrName)
    ld de,nameField
.byte:
    xor a
    inc c
    dec c
    jr z,.compare
    ld a,(hl)
    inc hl
    dec c
.compare:
    ex de,hl
    cp (hl)
    ex de,hl
    jr nz,.done
    inc de
    djnz .byte
.done:
    pop bc
    ret

; A := the number of live applications.
app_count:
    ld e,0
    ld hl,app_visit_count
    call app_walk
    call app_unmap
    ld a,e
    ret

; E = an index: Z when there is a live application E (from 0), B its first
; page, mapped into bank A, its header read.
app_nth:
    ld hl,app_visit_nth
    jp app_walk

; A := the page where a new application begins: the first page after the
; applications in the area; carry when the area has none left.
app_free_page:
    ld hl,app_visit_all
    call app_walk
    ld a,b
    ret

; Reads the header of the application in bank A, field by field from 4000h
; up to its program field (80h 7xh) or APP_HEADER_MAX bytes: hdrPages := its
; page count (field 80h 8xh, the last of its bytes; 1 when none), hdrName and
; hdrNameLen := the bytes of its name field (80h 4xh; length 0 when none),
; hdrProgram := the program field's tag (0 when none), HL := the header's
; end (that tag, or where the walk stopped). A field is a tag (80h or 81h and
; a byte with the field id in its high and the size code in its low four
; bits, or 03h and one byte, entered), then size code 0-12 bytes, or (13,
; 14) a count of 1 or 2 bytes and that many, or (15) 4 bytes; a container
; (field id 0) is entered after its 4 length bytes. Keeps BC, DE.
app_header_scan:
    push bc
    push de
    ld a,1
    ld (hdrPages),a
    xor a
    ld (hdrNameLen),a
    ld h,a
    ld l,a
    ld (hdrProgram),hl
    ld hl,4000h
.field:
    ld a,l
    cp APP_HEADER_MAX - 1
    jr nc,.end
    ld a,(hl)
    cp 0FFh
    jr z,.end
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
    cp 40h
    jr z,.name
    cp 80h
    jr nz,.sized
    ld a,(hl)                   ; the page count: the last of its bytes
    and 0Fh
    jr z,.sized
    push hl
    ld e,a
    ld d,0
    add hl,de
    ld a,(hl)
    pop hl
    or a
    jr z,.sized
    ld (hdrPages),a
    jr .sized
.name:
    ld a,(hl)
    and 0Fh
    cp 13
    jr nc,.sized                ; a counted size: no name this firmware reads
    ld (hdrNameLen),a
    inc hl
    ld (hdrName),hl
    dec hl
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
    jr nz,.end                  ; more than a header holds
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
    ld e,a
    ld d,0
    add hl,de
    ld a,h                      ; past the header's room: stop there
    cp 40h
    jr nz,.end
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
    ld (hdrProgram),hl
.end:
    pop de
    pop bc
    ret

; HL = an application's program field (80h 7xh): HL := its first code byte,
; behind the field's length bytes (size code 15: four, 14: two, 13: one,
; 0-12: that many).
app_entry:
    inc hl
    ld a,(hl)
    inc hl
    and 0Fh
    cp 13
    jr c,.skip
    sub 12
    cp 3
    jr nz,.skip
    inc a
.skip:
    ld e,a
    ld d,0
    add hl,de
    ret

; nameField := the name app_header_scan read, zero-padded (at most
; NAME_FIELD_SIZE bytes). Keeps B.
app_name_copy:
    ld hl,nameField
    ld c,NAME_FIELD_SIZE
.clear:
    ld (hl),0
    inc hl
    dec c
    jr nz,.clear
    ld a,(hdrNameLen)
    or a
    ret z
    cp NAME_FIELD_SIZE + 1
    jr c,.fits
    ld a,NAME_FIELD_SIZE
.fits:
    ld c,a
    push bc
    ld b,0
    ld hl,(hdrName)
    ld de,nameField
    ldir
    pop bc
    ret

; The application that has just come in at linkFlashBase replaces every
; other one of its name: their header's first byte is programmed to 00h.
app_replace_older:
    ld a,(linkFlashBase)
    ld b,a
    call app_kind
    cp APP_LIVE
    jr nz,.replaced
    call app_header_scan
    call app_name_copy
    ld a,(hdrNameLen)
    or a
    jr z,.replaced                  ; without a name it replaces nothing
.older:
    ld hl,app_visit_other_named
    call app_walk
    jr nz,.replaced
    call app_mark_deleted
    jr .older
.replaced:
    jp app_unmap

; Clears the first header byte of the application on page B.
app_mark_deleted:
    ld a,b
    ld (linkFlashPage),a
    ld hl,4000h
    ld (linkFlashAddr),hl
    ld hl,1
    ld (linkVarSize),hl
    xor a
    ld (linkBuffer),a
    jp flash_program

; fw_app_page: A = a page of the running application (0 = its first): maps
; it into bank A. Keeps every register but A.
app_page_map:
    push bc
    ld c,a
    ld a,(runPage)
    if MODEL_K3
    add a,c
    else
    sub c
    endif
    out (PORT_BANK_A),a
    pop bc
    ret

; ---------------------------------------------------------------- sending one back

; REQ for an application (type 24h), its name block in linkBuffer: ACK, then
; its blocks one after another, each a VAR (a flash block's header: size,
; type, 0 0, kind 0, address in bank A, the page within the application, 0),
; the computer's ACK and CTS, our ACK and DATA with the block's 128 bytes,
; the computer's ACK; EOT after the last block of its last page. Every page
; goes whole, so the blocks hold exactly what the flash holds. No such
; application: SKIP reason 1.
app_get_begin:
    ld a,CMD_ACK
    call packet_answer
    ld hl,linkBuffer + 3
    ld de,nameField
    ld bc,NAME_FIELD_SIZE
    ldir
    ld hl,app_name_is
    call app_walk
    jr z,.found
    ld a,SKIP_NOT_FOUND
    jp packet_skip
.found:
    ld a,b
    ld (linkGetBase),a
    ld a,(hdrPages)
    ld (linkGetPages),a
    call app_unmap
    xor a
    ld (linkGetPage),a
    ld hl,4000h
    ld (linkGetAddr),hl
    ; fall through

; The VAR of the next block.
app_get_var:
    ld hl,linkBuffer
    ld (hl),APP_BLOCK
    inc hl
    ld (hl),0
    inc hl
    ld (hl),APP_TYPE
    inc hl
    xor a
    ld (hl),a
    inc hl
    ld (hl),a
    inc hl
    ld (hl),a
    inc hl
    ld de,(linkGetAddr)
    ld (hl),e
    inc hl
    ld (hl),d
    inc hl
    ld a,(linkGetPage)
    ld (hl),a
    inc hl
    ld (hl),0
    ld a,PENDING_APP_VAR
    ld (linkPending),a
    ld hl,linkBuffer
    ld bc,BLOCK_HEADER
    ld a,CMD_VAR
    jp packet_send_packet

; The computer's CTS after a block's VAR: ACK and the block's DATA.
app_get_data:
    ld a,PENDING_APP_SENT
    ld (linkPending),a
    ld a,CMD_ACK
    call packet_answer
    ld a,(linkGetBase)
    ld b,a
    ld a,(linkGetPage)
    call app_area_step
    ld a,b
    out (PORT_BANK_A),a
    ld hl,(linkGetAddr)
    ld bc,APP_BLOCK
    call packet_send_data
    call app_unmap
    ld hl,(linkGetAddr)
    ld de,APP_BLOCK
    add hl,de
    bit 7,h
    jr z,.same_page
    ld h,40h                    ; the page is done: the next one from 4000h
    ld a,(linkGetPage)
    inc a
    ld (linkGetPage),a
.same_page:
    ld (linkGetAddr),hl
    ret

; The computer's ACK after a block's DATA: the next block's VAR, or EOT.
app_get_next:
    ld a,(linkGetPages)
    ld b,a
    ld a,(linkGetPage)
    cp b
    jr c,app_get_var
    xor a
    ld (linkPending),a
    ld a,CMD_EOT
    jp packet_answer
