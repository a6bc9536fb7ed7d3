; Programming an application into flash, block by block, through the flash
; chip's command sequence: AAh to chip offset AAAAh, 55h to 5555h, A0h to
; AAAAh, then the byte to its place. Chip offset AAAAh is flash page 2 at
; 6AAAh in bank A, 5555h page 1 at 5555h. The chip drops a sequence at any
; read of flash, so the writer is copied to RAM (flashWriter) and runs there
; with interrupts off (the interrupt handler lives in flash).
;
; Applications fill the application area from its first page (apps.asm;
; QW-K5 Plus family: downward; QW-K3: upward) without gaps: a new one goes
; to the first page after the applications there, and its page n to the n-th
; page after that one. A page must be wholly blank when its first block
; comes. One with leftovers (a transfer broken off) is made blank by erasing
; its sector (64 KB, four pages) when the sector lies inside the application
; area and the page is the sector's first in the direction the area fills
; (so every page of the sector lies past the applications); otherwise the
; block is refused. So no other application is ever touched.
;
; A certificate's blocks go one after another from the start of the
; certificate page (CERT_PAGE; CERT_PAGE_GILT on the Gilt Edition), which is
; made blank first by erasing its sector when it is not; that sector holds
; nothing else. At most CERT_ROOM bytes are taken, which leaves the end of
; the page's first half, where the debugger's application loader writes,
; alone.

APP_TYPE:        equ 24h
CERT_TYPE:       equ 25h
CERT_ROOM:       equ 1FE0h

; A flash block's VAR, its body in linkBuffer: size (2), type, 0 0, kind,
; address (2: 4000h + offset in the page), application page, 0.
flash_block:
    ld a,CMD_ACK
    call packet_answer
    ld a,(linkBuffer + 2)
    cp CERT_TYPE
    jp z,cert_block
    ld c,SKIP_REFUSED
    cp APP_TYPE
    jp nz,.refuse               ; operating systems do not come over the link
    ld hl,(linkBuffer)
    ld (linkVarSize),hl
    ld a,h
    or l
    jr z,.refuse
    ld de,LINK_BUFFER_SIZE + 1
    or a
    sbc hl,de
    jr nc,.refuse
    ld hl,(linkBuffer + 6)      ; the block must lie inside bank A
    ld (linkFlashAddr),hl
    ld a,h
    and 0C0h
    cp 40h
    jr nz,.refuse
    ld de,(linkVarSize)
    add hl,de
    dec hl
    ld a,h
    and 0C0h
    cp 40h
    jr nz,.refuse
    ld a,(linkBuffer + 8)       ; page 0 at offset 0: a new application
    or a
    jr nz,.placed
    ld hl,(linkFlashAddr)
    ld de,4000h
    or a
    sbc hl,de
    jr nz,.placed
    call app_free_page
    jr c,.full
    ld (linkFlashBase),a
    ld a,1
    ld (linkFlashOn),a
.placed:
    ld a,(linkFlashOn)
    or a
    ld c,SKIP_REFUSED
    jr z,.refuse                ; a block of no application begun
    ld a,(linkFlashBase)
    ld b,a
    ld a,(linkBuffer + 8)
    call app_area_step
    jr c,.full
    ld a,b
    ld (linkFlashPage),a
    ld hl,(linkFlashAddr)       ; a page's first block: the page must be blank
    ld de,4000h
    or a
    sbc hl,de
    jr nz,.take
    ld a,(linkFlashPage)
    call flash_page_ready
    jr nz,.full
.take:
    ld a,PENDING_FLASH
    ld (linkPending),a
    ld a,CMD_CTS
    jp packet_answer
.full:
    xor a
    ld (linkFlashOn),a
    ld c,SKIP_MEMORY
.refuse:
    ld a,c
    jp packet_skip

; The DATA of the announced block: programmed, then ACK (ERR when it does
; not read back).
flash_data:
    call flash_receive_block
    xor a
    ld (linkPending),a
    call flash_program
    jp nz,packet_refuse
    ld a,CMD_ACK
    jp packet_answer

; The DATA of the announced block into linkBuffer. Does not come back when
; it is not of the announced size (its body dropped, ERR) or its sum is bad
; (ERR).
flash_receive_block:
    ld hl,(linkLength)
    ld de,(linkVarSize)
    or a
    sbc hl,de
    jr nz,.wrong_size
    ld hl,linkBuffer
    call packet_receive_body
    ret z
    pop hl
    jp packet_refuse
.wrong_size:
    pop hl
    jp packet_drop

; Z when flash page A is wholly blank, or was made so by erasing its sector
; (see above). Uses BC, DE, HL.
flash_page_ready:
    ld c,a
    call flash_page_wholly_blank
    ret z
    ld a,c
    and 0FCh                    ; the sector's lowest page
    ld b,a
    if MODEL_K3
    cp c
    jr nz,.keep                 ; pages before it in the sector
    ld a,(appPageLast)
    sub 3
    jr c,.keep
    cp b
    jr c,.keep                  ; the sector reaches past the area
    else
    add a,3
    cp c
    jr nz,.keep                 ; pages before it in the sector
    ld a,(appPageLast)
    ld e,a
    ld a,b
    cp e
    jr c,.keep                  ; the sector reaches past the area
    endif
    ld a,c
    call flash_erase_sector
    ld a,c
    jp flash_page_wholly_blank
.keep:
    or 1
    ret

; Z when all of flash page A reads FFh. Keeps BC, DE.
flash_page_wholly_blank:
    out (PORT_BANK_A),a
    ld hl,4000h
.check:
    ld a,(hl)
    inc a
    jr nz,.checked
    inc hl
    bit 7,h                     ; 8000h: the page's end
    jr z,.check
    xor a
.checked:
    push af
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    pop af
    ret

; Erases the sector of flash page A. Keeps BC.
flash_erase_sector:
    push bc
    push af
    ld hl,flash_eraser
    ld de,flashWriter
    ld bc,FLASH_ERASER_SIZE
    ldir
    pop af
    call flashWriter
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    pop bc
    ret

; A certificate's VAR (the ACK is out): the certificate page made blank, then
; CTS; its blocks follow as DATA (cert_data). SKIP reason 3 when the page
; cannot be made blank.
cert_block:
    ld hl,(linkBuffer)
    ld (linkVarSize),hl
    ld a,h
    or l
    ld c,SKIP_REFUSED
    jr z,.cert_refuse
    ld de,LINK_BUFFER_SIZE + 1
    or a
    sbc hl,de
    jr nc,.cert_refuse
    xor a
    ld (linkFlashOn),a
    call cert_page
    ld (linkFlashPage),a
    call flash_page_wholly_blank
    jr z,.cert_blank
    ld a,(linkFlashPage)
    call flash_erase_sector
    ld a,(linkFlashPage)
    call flash_page_wholly_blank
    ld c,SKIP_MEMORY
    jr nz,.cert_refuse
.cert_blank:
    ld hl,4000h
    ld (linkCertAddr),hl
    ld a,PENDING_CERT
    ld (linkPending),a
    ld a,CMD_CTS
    jp packet_answer
.cert_refuse:
    ld a,c
    jp packet_skip

; A := the certificate page of this chip.
cert_page:
    ld a,CERT_PAGE
    if MODEL_K3
    else
    ld a,(chipKind)
    or a
    ld a,CERT_PAGE
    ret z
    ld a,CERT_PAGE_GILT
    endif
    ret

; A certificate's block: programmed behind the blocks before it, then ACK
; and CTS, which asks for the next block (the computer answers the last CTS
; with ACK and EOT). ERR when it does not fit or does not read back.
cert_data:
    call flash_receive_block
    ld hl,(linkCertAddr)
    ld (linkFlashAddr),hl
    ld de,(linkVarSize)
    add hl,de
    ld (linkCertAddr),hl
    ld de,4000h + CERT_ROOM + 1
    or a
    sbc hl,de
    jp nc,packet_refuse
    call cert_page
    ld (linkFlashPage),a
    call flash_program
    jp nz,packet_refuse
    ld a,CMD_ACK
    call packet_answer
    ld a,CMD_CTS
    jp packet_answer

; The received block (linkVarSize bytes in linkBuffer) into flash page
; linkFlashPage at linkFlashAddr. Z when every byte reads back.
flash_program:
    ld hl,flash_writer
    ld de,flashWriter
    ld bc,FLASH_WRITER_SIZE
    ldir
    ld a,(linkFlashPage)
    ld hl,linkBuffer
    ld de,(linkFlashAddr)
    ld bc,(linkVarSize)
    call flashWriter
    push af
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    pop af
    ret

; Copied to flashWriter and run there: relative jumps only. A = flash page,
; HL = the bytes, DE = their place in bank A, BC = their count (not 0).
; Z when every byte reads back; interrupts are on again afterwards.
flash_writer:
    di
    push af                     ; the target page stays on the stack
.byte:
    ld a,2
    out (PORT_BANK_A),a
    ld a,0AAh
    ld (6AAAh),a
    ld a,1
    out (PORT_BANK_A),a
    ld a,55h
    ld (5555h),a
    ld a,2
    out (PORT_BANK_A),a
    ld a,0A0h
    ld (6AAAh),a
    pop af
    push af
    out (PORT_BANK_A),a
    ld a,(hl)
    ld (de),a
    ex de,hl                    ; the read back also ends the sequence
    cp (hl)
    ex de,hl
    jr nz,.failed
    inc hl
    inc de
    dec bc
    ld a,b
    or c
    jr nz,.byte
    pop af
    xor a
    ei
    ret
.failed:
    pop af
    or 1
    ei
    ret
FLASH_WRITER_SIZE: equ $ - flash_writer

; Copied to flashWriter and run there: the chip's sector erase (AAh, 55h,
; 80h, AAh, 55h, then 30h to an address of the sector), then a wait until
; the sector reads FFh, bounded so a chip that does not erase cannot hang
; the link (the caller checks the page again). A = a page of the sector.
flash_eraser:
    di
    push af
    ld a,2
    out (PORT_BANK_A),a
    ld a,0AAh
    ld (6AAAh),a
    ld a,1
    out (PORT_BANK_A),a
    ld a,55h
    ld (5555h),a
    ld a,2
    out (PORT_BANK_A),a
    ld a,80h
    ld (6AAAh),a
    ld a,0AAh
    ld (6AAAh),a
    ld a,1
    out (PORT_BANK_A),a
    ld a,55h
    ld (5555h),a
    pop af
    out (PORT_BANK_A),a
    ld a,30h
    ld (4000h),a
    ld bc,0
.wait:
    ld a,(4000h)
    inc a
    jr z,.erased
    dec bc
    ld a,b
    or c
    jr nz,.wait
.erased:
    ei
    ret
FLASH_ERASER_SIZE: equ $ - flash_eraser
