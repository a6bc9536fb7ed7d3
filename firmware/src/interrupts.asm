; Interrupt handler (IM 1, RST 38h): counts periodic-timer ticks (and on the
; Gilt Edition crystal-timer ticks) and handles the ON key. Keeps every
; register; runs with interrupts off until its EI.

isr:
    push af
    push bc
    push hl
    in a,(PORT_INT_STATUS)
    ld c,a                      ; pending sources; bit 3 = ON key up
    ; Acknowledge exactly the sources seen, first: a timer that runs out while
    ; this handler runs stays pending for the next round instead of being
    ; cleared unseen (the Gilt Edition's crystal timers fire often).
    and INT_SOURCES
    out (PORT_INT_ACK),a
    bit INT_TIMER,c
    call nz,timer_tick
    bit INT_ON,c
    call nz,on_key
    bit INT_XTAL0,c
    call nz,xtal0_tick
    bit INT_XTAL1,c
    call nz,xtal1_tick
    pop hl
    pop bc
    pop af
    ei
    ret

; Port 3 takes a changed set of sources (it also acknowledges those it enables;
; only ON key changes get here).
irq_mask_apply:
    ld a,(irqMask)
    out (PORT_INT_MASK),a
    ret

; C = interrupt status.
timer_tick:
    ld hl,tickCount
    inc (hl)
    jr nz,.counted
    inc hl
    inc (hl)
    jr nz,.counted
    inc hl
    inc (hl)
    jr nz,.counted
    inc hl
    inc (hl)
.counted:
    ; The ON interrupt is paused while the key is held: the gate array
    ; raises it again for as long as ON is down.
    bit FW_ON_HELD,(iy + FLAGS_FW)
    ret z
    bit ON_RELEASED,c
    ret z
    res FW_ON_HELD,(iy + FLAGS_FW)
    ld a,(irqMask)
    or INT_ON_MASK
    ld (irqMask),a
    jr irq_mask_apply

; ON switches the display on; 2nd then ON switches it off. (The simulator
; presses ON to boot a freshly loaded system, which must leave it on.)
on_key:
    ld a,(irqMask)
    and 0FFh - INT_ON_MASK
    ld (irqMask),a
    call irq_mask_apply
    set FW_ON_HELD,(iy + FLAGS_FW)
    ld a,(modState)
    cp MOD_SECOND
    jr z,.power_down
    res FW_DISPLAY_OFF,(iy + FLAGS_FW)
    ld a,LCD_ON
    jp lcd_command
.power_down:
    xor a
    ld (modState),a
    set FW_DISPLAY_OFF,(iy + FLAGS_FW)
    ld a,LCD_OFF
    jp lcd_command
