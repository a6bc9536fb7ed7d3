; Link packets: machine id, command, 16-bit length, then for the commands
; that carry data the data bytes and their 16-bit sum, all low byte first.
; link_service takes one packet from the computer and answers it; what a
; packet begins (a variable announced, the version asked for) waits in
; linkPending for the packet that continues it. A broken-off packet (time-out)
; or a refused one forgets it.
;
; Answers, by what the computer sends:
;   RTS, VAR  ACK, then CTS (or SKIP: no room, or nothing this firmware keeps);
;             a flash block's VAR (12-byte header) is an application's or a
;             certificate's block for the flash writer (flash.asm)
;   DATA      ACK once the bytes are stored as the announced variable (one
;             of its name already there goes), or programmed into flash as
;             the announced block (a certificate's: ACK and CTS for the next)
;   REQ       ACK, then the variable's VAR (or SKIP: no such variable); the
;             CTS that follows gets ACK and the variable's DATA. Type 19h
;             asks for the directory, 27h for the application list
;             (listings.asm), 24h for an application, sent back block by
;             block (apps.asm)
;   DEL       ACK once the variable is gone (ERR: no such variable)
;   VER       ACK; the CTS that follows gets ACK and the version DATA
;   SCR       ACK and DATA, the 768 bytes of the screen
;   KEY       the key is typed, then ACK
;   RDY       ACK
;   ACK       during a directory listing: the next entry's VAR, or EOT;
;             after an application's block: the next block's VAR, or EOT
;   EOT       after an application's blocks: ACK once it is in flash (it
;             replaces one of its name); after a certificate's: nothing
;   ERR, SKIP, other ACK and EOT  nothing
;   a bad sum, a packet out of turn, anything else  ERR

CMD_VAR:         equ 06h
CMD_CTS:         equ 09h
CMD_DATA:        equ 15h
CMD_VER:         equ 2Dh
CMD_SKIP:        equ 36h
CMD_ACK:         equ 56h
CMD_ERR:         equ 5Ah
CMD_RDY:         equ 68h
CMD_SCR:         equ 6Dh
CMD_KEY:         equ 87h
CMD_DEL:         equ 88h
CMD_EOT:         equ 92h
CMD_REQ:         equ 0A2h
CMD_RTS:         equ 0C9h

PENDING_NONE:    equ 0
PENDING_VAR:     equ 1          ; CTS sent: DATA brings the variable's bytes
PENDING_VERSION: equ 2          ; VER taken: CTS asks for the version data
PENDING_GET:     equ 3          ; VAR sent for a REQ: CTS asks for its data
PENDING_DIR:     equ 4          ; directory listing: ACK asks for the next entry
PENDING_FLASH:   equ 5          ; CTS sent for a flash block: DATA brings its bytes
PENDING_APPS:    equ 6          ; application list announced: CTS asks for it
PENDING_APPS_END: equ 7         ; application list sent: CTS asks for the EOT
PENDING_CERT:    equ 8          ; CTS sent for a certificate: DATA brings a block
PENDING_APP_VAR: equ 9          ; a block's VAR sent back: CTS asks for its DATA
PENDING_APP_SENT: equ 10        ; a block's DATA sent back: ACK asks for the next

NAME_BLOCK:      equ 11         ; REQ and DEL data: size, type, name
SHORT_BLOCK:     equ 3          ; a REQ for a listing: size, type
BLOCK_HEADER:    equ 10         ; a flash block's VAR data: size, type, 0 0, kind, address

SKIP_REFUSED:    equ 2          ; reason bytes of a SKIP answer
SKIP_MEMORY:     equ 3
SKIP_NOT_FOUND:  equ 1          ; a reason of this firmware's own

SCREEN_BYTES:    equ 768        ; 96 x 64 dots, 12 bytes a line
VERSION_BYTES:   equ 8

; Called from the idle loop: when the computer has begun a byte, takes one
; packet and answers it.
link_service:
    call link_waiting
    ret z
    call .packet
    ret nc
    xor a                       ; broken off: nothing continues
    ld (linkPending),a
    ret
.packet:
    ld (linkAbortSp),sp
    ld hl,linkHeader
    ld b,4
.header:
    call link_get_byte
    ld (hl),a
    inc hl
    djnz .header
    call packet_dispatch
    or a
    ret

packet_dispatch:
    ld a,(linkCommand)
    ld c,a
    ld hl,packet_handlers
.find:
    ld a,(hl)
    inc hl
    or a
    jr z,.found                 ; the table ends with the handler of the rest
    cp c
    jr z,.found
    inc hl
    inc hl
    jr .find
.found:
    ld a,(hl)
    inc hl
    ld h,(hl)
    ld l,a
    jp (hl)

; ---------------------------------------------------------------- handlers

packet_rts:
    call packet_receive_to_buffer
    jp nz,packet_refuse
    xor a
    ld (linkPending),a
    ld hl,(linkLength)
    ld de,VAR_HEADER_LENGTH
    or a
    sbc hl,de
    jr nz,.not_kept
    xor a                       ; a variable: no application is coming in
    ld (linkFlashOn),a
    ld hl,linkBuffer
    ld de,linkVarHeader
    ld bc,VAR_HEADER_LENGTH
    ldir
    call var_prepare
    push af
    ld a,CMD_ACK
    call packet_answer
    pop af
    or a
    jp nz,packet_skip
    ld a,PENDING_VAR
    ld (linkPending),a
    ld a,CMD_CTS
    jp packet_answer
.not_kept:
    ld hl,(linkLength)
    ld de,BLOCK_HEADER
    or a
    sbc hl,de
    jp z,flash_block
    ld a,CMD_ACK
    call packet_answer
    ld a,SKIP_REFUSED
    jp packet_skip

packet_data:
    ld a,(linkPending)
    cp PENDING_FLASH
    jp z,flash_data
    cp PENDING_CERT
    jp z,cert_data
    cp PENDING_VAR
    jp nz,packet_drop
    ld hl,(linkLength)
    ld de,(linkVarSize)
    or a
    sbc hl,de
    jp nz,packet_drop           ; not the size announced: it would not fit
    ld hl,(userMemEnd)          ; var_prepare made room there
    call packet_receive_body
    jp nz,packet_refuse
    call var_take
    xor a
    ld (linkPending),a
    ld a,CMD_ACK
    jp packet_answer

packet_ver:
    ld a,PENDING_VERSION
    ld (linkPending),a
    ld a,CMD_ACK
    jp packet_answer

packet_cts:
    ld a,(linkPending)
    cp PENDING_GET
    jr z,.get
    cp PENDING_APP_VAR
    jp z,app_get_data
    cp PENDING_APPS
    jp z,apps_send
    cp PENDING_APPS_END
    jp z,apps_end
    cp PENDING_VERSION
    jp nz,packet_refuse
    xor a
    ld (linkPending),a
    ld a,CMD_ACK
    call packet_answer
    ld hl,version_data
    ld de,linkBuffer
    ld bc,VERSION_BYTES
    ldir
    ld a,(chipKind)
    ld (linkBuffer + 5),a       ; hardware revision: 1 on the Gilt Edition
    ld hl,linkBuffer
    ld bc,VERSION_BYTES
    jp packet_send_data

.get:
    xor a
    ld (linkPending),a
    ld a,CMD_ACK
    call packet_answer
    ld hl,(linkDataAddr)
    ld bc,(linkDataSize)
    jp packet_send_data

; The name block of REQ and DEL goes to linkVarHeader; Z when it came whole
; and its variable is in the table (var_find).
packet_take_name:
    call packet_receive_to_buffer
    ret nz
    ld hl,linkBuffer
    ld de,linkVarHeader
    ld bc,NAME_BLOCK
    ldir
    jp var_find

; NC when the packet in linkHeader carries a name block; other REQ and DEL
; forms (the short requests of listings) are not answered here.
packet_is_name_block:
    ld hl,(linkLength)
    ld de,NAME_BLOCK
    or a
    sbc hl,de
    ret z
    scf
    ret

packet_req:
    ld hl,(linkLength)
    ld de,SHORT_BLOCK
    or a
    sbc hl,de
    jr z,.short
    call packet_is_name_block
    jp c,packet_drop
    call packet_receive_to_buffer
    jp nz,packet_refuse
    ld a,(linkBuffer + 2)
    call listing_wanted        ; does not come back for a listing
    ld a,(linkBuffer + 2)
    cp APP_TYPE
    jp z,app_get_begin
    ld hl,linkBuffer
    ld de,linkVarHeader
    ld bc,NAME_BLOCK
    ldir
    call var_find
    push af
    ld a,CMD_ACK
    call packet_answer
    pop af
    ld a,SKIP_NOT_FOUND
    jp nz,packet_skip
    ld hl,(linkDataSize)        ; the VAR: size, type, name (and version, flag)
    ld (linkVarSize),hl
    ld a,PENDING_GET
    ld (linkPending),a
    ld hl,linkVarHeader
    ld bc,VAR_HEADER_LENGTH
    ld a,CMD_VAR
    jp packet_send_packet
.short:                         ; only the listings have the short form
    call packet_receive_to_buffer
    jp nz,packet_refuse
    ld a,(linkBuffer + 2)
    call listing_wanted
    jp packet_refuse

packet_del:
    call packet_is_name_block
    jp c,packet_drop
    call packet_take_name
    jp nz,packet_refuse
    call var_delete
    jp packet_ack

packet_scr:
    ld hl,linkBuffer
    call lcd_read_screen
    ld a,CMD_ACK
    call packet_answer
    ld hl,linkBuffer
    ld bc,SCREEN_BYTES
    jp packet_send_data

; The key acts before the ACK goes out, so that the computer's next look at
; the screen already shows it; what a menu chose with it starts after the ACK.
packet_key:
    ld hl,(linkLength)          ; KEY carries its key code in the length field
    call home_link_key
    ld a,CMD_ACK
    call packet_answer
    jp run_chosen

packet_ack:
    ld a,CMD_ACK
    jp packet_answer

packet_eot:
    ld a,(linkFlashOn)
    or a
    jr z,packet_forget
    call app_replace_older      ; the application's blocks are all in flash
    xor a
    ld (linkFlashOn),a
    ld (linkPending),a
    ld a,CMD_ACK
    jp packet_answer

packet_ack_in:
    ld a,(linkPending)
    cp PENDING_DIR
    jp z,dir_next
    cp PENDING_APP_SENT
    jp z,app_get_next
    ret

packet_forget:                  ; EOT, ERR
    xor a
    ld (linkPending),a
    ld (linkFlashOn),a
    ; fall through

packet_ignore:                  ; ACK
    ret

packet_skip_in:                 ; the computer refuses: forget what was pending
    ld hl,0
    call packet_receive_body
    jp packet_forget

packet_other:                   ; not understood here: drop its body, refuse
packet_drop:
    ld hl,0
    call packet_receive_body
    ; fall through

packet_refuse:
    xor a
    ld (linkPending),a
    ld a,CMD_ERR
    ; fall through

; A = command: a header-only answer.
packet_answer:
    ld de,0
    call packet_send_header
    jp link_flush

; A = reason: SKIP with the reason as its one data byte.
packet_skip:
    push af
    ld a,CMD_SKIP
    ld de,1
    call packet_send_header
    pop af
    call link_put_byte
    call link_put_byte          ; the sum of one byte is the byte
    xor a
    call link_put_byte
    ld (linkPending),a
    jp link_flush

; ---------------------------------------------------------------- packets

; A = command, DE = length field.
packet_send_header:
    push af
    ld a,LINK_MACHINE
    call link_put_byte
    pop af
    call link_put_byte
    ld a,e
    call link_put_byte
    ld a,d
    jp link_put_byte

; DATA with BC bytes from HL.
packet_send_data:
    ld a,CMD_DATA
    ; fall through

; A = command: a packet of BC data bytes from HL and their sum.
packet_send_packet:
    ld d,b
    ld e,c
    call packet_send_header
    call link_put_block
    ld a,e
    call link_put_byte
    ld a,d
    call link_put_byte
    jp link_flush

; The body into linkBuffer when it fits, else dropped; Z when its sum matches.
packet_receive_to_buffer:
    ld hl,(linkLength)
    ld de,LINK_BUFFER_SIZE + 1
    or a
    sbc hl,de
    ld hl,linkBuffer
    jp c,packet_receive_body
    ld hl,0
    ; fall through

; Receives the body of the packet in linkHeader to HL (0: drops it), then
; its sum; Z when the sum matches. A length of 0 means no body and no sum.
packet_receive_body:
    ld bc,(linkLength)
    ld a,b
    or c
    ret z
    call link_get_block
    call link_get_byte
    cp e
    push af
    call link_get_byte
    ld c,a
    pop af
    ret nz
    ld a,c
    cp d
    ret
