; Cold start: the hardware into a known state, RAM cleared, the screen drawn,
; interrupts on; then the idle loop, which sleeps in HALT between interrupts
; and then serves the link and the keypad.

boot:
    di
    im 1
    ld sp,STACK_TOP
    xor a
    out (PORT_INT_MASK),a       ; no interrupt sources until the machine is set up
    ld a,MAP_SETUP
    out (PORT_MAP),a
    call detect_chip
    ld a,RAM_PAGE_STD
    jr z,.map_ram
    xor a
    out (PORT_RAM_C),a          ; Gilt Edition: RAM page 0 in bank C
    ld a,RAM_PAGE_GILT
.map_ram:
    out (PORT_BANK_B),a         ; RAM page 1 in bank B
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    ; The reset leaves RAM at FFh; the debugger's views and the key playback
    ; read operating-system flags there, which must start clear. Nothing is
    ; on the stack yet, so clearing it loses nothing.
    ld hl,RAM_START
    ld de,RAM_START + 1
    ld bc,RAM_END - RAM_START
    ld (hl),0
    ldir
    call detect_chip
    jr z,.standard
    ld a,1
    ld (chipKind),a
    call gilt_init
.standard:
    call app_area_init
    ld iy,sysFlags
    ld hl,VAT_TOP
    ld (vatBottomPtr),hl        ; empty variable table
    ld hl,userMem
    ld (userMemEnd),hl
    xor a
    out (PORT_LINK),a           ; let both link lines go
    call lcd_init
    call home_init
    ld b,INT_ON_MASK | INT_TIMER_MASK | INT_LINK_MASK
    ld a,(chipKind)
    or a
    jr z,.mask
    ld b,INT_ON_MASK | INT_TIMER_MASK | INT_LINK_MASK | INT_XTAL0_MASK | INT_XTAL1_MASK
.mask:
    ld a,b
    ld (irqMask),a
    out (PORT_INT_MASK),a
    ei
; A pulled link line raises the link interrupt, which ends the HALT as the
; timer does; a byte already begun skips the sleep.
idle_loop:
    call link_waiting
    jr nz,idle_awake
idle_halt:
    halt
idle_awake:
    call link_service
    call key_scan
    call get_key
    or a
    call nz,home_key
    call home_update
    jr idle_loop

; Z set on the standard gate array, whose unused port 15h reads its own number.
detect_chip:
    in a,(PORT_CHIP_ID)
    cp PORT_CHIP_ID
    ret
