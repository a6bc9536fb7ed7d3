; Programming an application into flash, block by block, through the flash
; chip's command sequence: AAh to chip offset AAAAh, 55h to 5555h, A0h to
; AAAAh, then the byte to its place. Chip offset AAAAh is flash page 2 at
; 6AAAh in bank A, 5555h page 1 at 5555h. The chip drops a sequence at any
; read of flash, so the writer is copied to RAM (flashWriter) and runs there
; with interrupts off (the interrupt handler lives in flash).
;
; Applications fill the application area from its first page (QW-K5 Plus:
; APP_PAGE_HIGH downward; QW-K3: APP_PAGE_LOW upward) without gaps: a new
; one goes to the first page whose first byte is blank (FFh), and its page n
; to the n-th page after that one. A page must be wholly blank when its first
; block comes. One with leftovers (a transfer broken off) is made blank by
; erasing its sector (64 KB, four pages) when the sector lies inside the
; application area and no page of it begins with an application header;
; otherwise the block is refused. So no other application is ever touched.

APP_TYPE:        equ 24h
CERT_TYPE:       equ 25h

; A flash block's VAR, its body in linkBuffer: size (2), type, 0 0, kind,
; address (2: 4000h + offset in the page), application page, 0.
flash_block:
    ld a,CMD_ACK
    call packet_answer
    ld a,(linkBuffer + 2)
    ld c,SKIP_MEMORY
    cp CERT_TYPE
    jp z,.refuse                ; no room for certificates on this calculator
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
    ld a,(linkBuffer + 8)
    ld c,a
    ld a,(linkFlashBase)
    if MODEL_K3
    add a,c
    jr c,.full
    cp APP_PAGE_HIGH + 1
    jr nc,.full
    else
    sub c
    jr c,.full
    cp APP_PAGE_LOW
    jr c,.full
    endif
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
    ld hl,(linkLength)
    ld de,(linkVarSize)
    or a
    sbc hl,de
    jp nz,packet_drop
    ld hl,linkBuffer
    call packet_receive_body
    jp nz,packet_refuse
    xor a
    ld (linkPending),a
    call flash_program
    jp nz,packet_refuse
    ld a,CMD_ACK
    jp packet_answer

; A := the first page of the application area whose first byte is blank;
; carry when there is none.
app_free_page:
    if MODEL_K3
    ld b,APP_PAGE_LOW
    else
    ld b,APP_PAGE_HIGH
    endif
.try:
    ld a,b
    call flash_page_blank
    ld a,b
    ret z
    if MODEL_K3
    inc b
    ld a,b
    cp APP_PAGE_HIGH + 1
    jr c,.try
    else
    dec b
    ld a,b
    cp APP_PAGE_LOW
    jr nc,.try
    endif
    scf
    ret

; Z when the first byte of flash page A is blank. Keeps BC, DE, HL.
flash_page_blank:
    out (PORT_BANK_A),a
    ld a,(4000h)
    inc a
    push af
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    pop af
    ret

; Z when flash page A is wholly blank, or was made so by erasing its sector
; (see above).
flash_page_ready:
    ld c,a
    call flash_page_wholly_blank
    ret z
    ld a,c
    and 0FCh                    ; the sector's first page
    ld b,a
    cp APP_PAGE_LOW
    jr c,.keep
    add a,3
    cp APP_PAGE_HIGH + 1
    jr nc,.keep
    ld e,4
.scan:                          ; no page of it may hold an application
    ld a,b
    out (PORT_BANK_A),a
    ld a,(4000h)
    cp 80h
    jr nz,.next
    ld a,(4001h)
    and 0F0h
    jr z,.keep
.next:
    inc b
    dec e
    jr nz,.scan
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    ld a,c
    call flash_erase_sector
    ld a,c
    jp flash_page_wholly_blank
.keep:
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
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
