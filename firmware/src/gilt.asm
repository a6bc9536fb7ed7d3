; Gilt Edition only (chipKind 1): the CPU-speed port, crystal timers 0 and 1,
; their line on the home screen, and a self test of the execution limits.
; Every entry returns at once on the standard gate array.
;
; Timer 0 counts a fixed number of T-states (mode 1: divisor from its control
; byte). Timer 1 runs in mode 3, where the divisor is the port-2Fh factor of
; the current speed setting: it stands for a clock that keeps its pace in
; real time, so at a setting with a larger factor the CPU gets that many more
; T-states per run of timer 1. Timer 2 is left alone: its count port would lie
; past the chip's ports, so it can never be given a count.

GILT_SPEED_SETTING: equ 3       ; selected at boot (port 20h bits 0-1): the largest factor
XTAL_FACTORS:    equ 0EDh       ; port 2Fh: factor 2, 4, 8 for settings 1, 2, 3 (setting 0 is 1)
XTAL0_CONTROL:   equ 40h + 40   ; mode 1, divisor 40
XTAL0_COUNT:     equ 250        ; timer 0 runs out every 40 x 250 = 10000 T-states
XTAL1_CONTROL:   equ 0C0h       ; mode 3: divisor = the factor of the speed setting
XTAL1_COUNT:     equ 250        ; timer 1 runs out every factor x 250 T-states
LIMIT_LOW_PAGE:  equ 1          ; the self test forbids code in flash pages 1 to 7Bh
LIMIT_HIGH_PAGE: equ 7Bh
GILT_LINE:       equ 1          ; the Gilt Edition's line replaces the subtitle
SPEED_COLUMN:    equ 4
XTAL_COLUMN:     equ 11

; Selects the speed and starts the crystal timers (interrupts off).
gilt_init:
    ld a,XTAL_FACTORS
    out (PORT_XTAL_FACTOR),a
    ld a,GILT_SPEED_SETTING
    out (PORT_SPEED),a
    ld a,XTAL0_CONTROL
    out (PORT_XTAL0_CONTROL),a
    ld a,XTAL0_COUNT
    out (PORT_XTAL0_COUNT),a    ; the count write starts the timer
    ld a,XTAL1_CONTROL
    out (PORT_XTAL1_CONTROL),a
    ; fall through

; The chip computes a timer's divisor when its count is written, so timer 1
; is restarted whenever the speed setting changes.
xtal1_start:
    ld a,XTAL1_COUNT
    out (PORT_XTAL1_COUNT),a
    ret

; Key action (Graph): the next speed setting, 3 wrapping to 0.
gilt_speed_next:
    ld a,(chipKind)
    or a
    ret z
    in a,(PORT_SPEED)
    inc a
    and 3
    out (PORT_SPEED),a
    jr xtal1_start

; Interrupt handler parts: one run of crystal timer 0 or 1.
xtal0_tick:
    ld hl,xtal0Count
    jr count_up
xtal1_tick:
    ld hl,xtal1Count
    ; fall through

; Adds 1 to the 32-bit count at HL.
count_up:
    inc (hl)
    ret nz
    inc hl
    inc (hl)
    ret nz
    inc hl
    inc (hl)
    ret nz
    inc hl
    inc (hl)
    ret

; Line 1: "Spd n Xtal nnnnn", the CPU speed the setting gives (4, 2, 1, 0 for
; settings 0-3, as the chip reports it) and the low 16 bits of xtal0Count.
gilt_home_init:
    ld bc,GILT_LINE * 256
    ld e,0
    ld hl,str_gilt_line
    call put_string
    ld a,0FFh
    ld (shownSpeed),a
    ld hl,(xtal0Count)
    dec hl
    ld (shownXtal),hl
    ret

; Redraws the fields of line 1 that changed.
gilt_home_update:
    ld a,(chipKind)
    or a
    ret z
    in a,(PORT_SPEED)
    and 3
    ld hl,shownSpeed
    cp (hl)
    jr z,.speed_shown
    ld (hl),a
    ld e,a
    ld d,0
    ld hl,speed_digits
    add hl,de
    ld a,(hl)
    ld bc,GILT_LINE * 256 + SPEED_COLUMN
    ld e,0
    call put_glyph
.speed_shown:
    ld hl,(xtal0Count)
    ld de,(shownXtal)
    or a
    sbc hl,de
    ret z
    add hl,de
    ld (shownXtal),hl
    ld bc,GILT_LINE * 256 + XTAL_COLUMN
    ld e,0
    jp put_decimal

; Key action (2nd, Trace): sets flash limits that forbid code outside page 0
; and the top pages, then jumps into page 1. The chip answers the fetch with
; a reset, so this never returns: the machine starts again at 0 with RAM
; erased, the limits cleared and the protected ports locked. The ports are
; left unlocked here on purpose: the reset alone has to lock them.
gilt_limit_trip:
    ld a,(chipKind)
    or a
    ret z
    di
    ld a,1
    out (PORT_UNLOCK),a
    ld a,LIMIT_LOW_PAGE
    out (PORT_FLASH_LIMIT_LOW),a
    ld a,LIMIT_HIGH_PAGE
    out (PORT_FLASH_LIMIT_HIGH),a
    xor a
    out (PORT_LIMIT_BIT8),a
    ld a,LIMIT_LOW_PAGE
    out (PORT_BANK_A),a
limit_trip_jump:
    jp 4000h

; Gilt Edition: clears the flash execution limits before an application
; starts. The debugger's loader sets them below the pages it gave the last
; application, which may leave an application sent over the link inside the
; limited range; the firmware runs every installed application.
gilt_limits_open:
    ld a,(chipKind)
    or a
    ret z
    ld a,1
    out (PORT_UNLOCK),a
    xor a
    out (PORT_FLASH_LIMIT_LOW),a
    out (PORT_FLASH_LIMIT_HIGH),a
    out (PORT_LIMIT_BIT8),a
    out (PORT_UNLOCK),a
    ret
