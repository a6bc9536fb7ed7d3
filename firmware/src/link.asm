; Link port, byte by byte. The QW-K5 Plus and the QW-K3 move a byte over the
; two link lines, least significant bit first: the sender pulls line 1 for a 1
; or line 0 for a 0, the receiver answers by pulling the other line, the
; sender lets go, then the receiver. The Gilt Edition's link assist moves
; whole bytes through ports 9, 0Ah and 0Dh instead.
;
; The simulator drives the computer's side between single instructions, and
; a write to port 0 sets both line levels at once, so a line the computer
; pulled reads high again as soon as the firmware writes its own answer. The
; waits below therefore test only what each side owns and never rely on
; seeing the computer's line go high by itself.
;
; Every byte must complete within LINK_TIMEOUT_HIGH x 256 timer ticks,
; otherwise link_abort ends the packet. The waits spin first and, once the
; other side has been slow for LINK_SPIN_TICKS, sleep in HALT between polls
; (a pulled line raises the link interrupt and ends the sleep). They need
; interrupts enabled: the tick count is what they measure.

LINK_TIMEOUT_HIGH: equ 20h      ; 2000h ticks
LINK_SPIN_TICKS:   equ 2

; NZ when the computer has begun to send a byte. Keeps BC, DE, HL.
link_waiting:
    ld a,(chipKind)
    or a
    jr nz,.assist_status
    in a,(PORT_LINK)
    and LINK_LINES
    cp LINK_LINES
    ret
.assist_status:
    in a,(PORT_ASSIST)
    and 1 << ASSIST_BYTE_IN
    ret

; A := the next byte from the computer. Keeps BC, DE, HL; on a time-out it
; does not return (link_abort).
link_get_byte:
    call link_byte_begin
    ld a,(chipKind)
    or a
    jr nz,.get_assisted
    push bc
    ld b,8
.get_bit:
    call link_wait_low
    rra                         ; line 0 still high: the computer pulled line 1, a 1
    rr c
    ld a,LINK_LINE0             ; answer a 1 on line 0, a 0 on line 1
    bit 7,c
    jr nz,.get_answer
    ld a,LINK_LINE1
.get_answer:
    out (PORT_LINK),a
    xor LINK_LINES              ; the computer's line
    call link_wait_high
    xor a
    out (PORT_LINK),a
    djnz .get_bit
    ld a,c
    pop bc
    ret
.get_assisted:
    in a,(PORT_ASSIST)
    bit ASSIST_BYTE_IN,a
    jr nz,.get_take
    call link_pause
    jr .get_assisted
.get_take:
    in a,(PORT_ASSIST_IN)       ; also lets line 0 go and clears the status
    ret

; Sends A to the computer. Keeps every register.
link_put_byte:
    call link_byte_begin
    push af
    push bc
    ld c,a
    ld a,(chipKind)
    or a
    jr nz,.put_assisted
    ld b,8
.put_bit:
    ld a,LINK_LINES
    call link_wait_high         ; the last answer is over
    rr c
    ld a,LINK_LINE1             ; a 1 pulls line 1, a 0 line 0
    jr c,.put_pull
    ld a,LINK_LINE0
.put_pull:
    out (PORT_LINK),a
    call link_wait_answer
    xor a
    out (PORT_LINK),a
    djnz .put_bit
    jr .put_done
.put_assisted:
    call link_wait_out_free
    ld a,c
    out (PORT_ASSIST_OUT),a
.put_done:
    pop bc
    pop af
    ret

; Gilt Edition: waits until the computer has taken the last byte, so that a
; packet is complete when its sender returns. Nothing to do on the lines,
; where every bit is answered. Keeps BC, DE, HL.
link_flush:
    ld a,(chipKind)
    or a
    ret z
    call link_byte_begin
    ; fall through

; Gilt Edition: waits until the byte register for the computer is free.
link_wait_out_free:
    in a,(PORT_ASSIST)
    bit ASSIST_OUT_FREE,a
    ret nz
    call link_pause
    jr link_wait_out_free

; Receives BC bytes to HL, or drops them when HL is 0; DE := their 16-bit
; sum. HL ends behind the bytes stored.
link_get_block:
    ld de,0
.get_next:
    ld a,b
    or c
    ret z
    call link_get_byte
    call link_sum_add
    push af
    ld a,h
    or l
    jr z,.get_dropped
    pop af
    ld (hl),a
    inc hl
    jr .get_counted
.get_dropped:
    pop af
.get_counted:
    dec bc
    jr .get_next

; Sends BC bytes from HL; DE := their 16-bit sum. HL ends behind them.
link_put_block:
    ld de,0
.put_next:
    ld a,b
    or c
    ret z
    ld a,(hl)
    call link_put_byte
    call link_sum_add
    inc hl
    dec bc
    jr .put_next

; DE += A. Keeps A.
link_sum_add:
    push af
    add a,e
    ld e,a
    jr nc,.summed
    inc d
.summed:
    pop af
    ret

; Waits until a line is low; A := the line levels.
link_wait_low:
    in a,(PORT_LINK)
    and LINK_LINES
    cp LINK_LINES
    ret nz
    call link_pause
    jr link_wait_low

; Waits until the lines of mask A read high. Keeps every register.
link_wait_high:
    push af
    push de
    ld d,a
.high_poll:
    in a,(PORT_LINK)
    and d
    cp d
    jr z,.high_done
    call link_pause
    jr .high_poll
.high_done:
    pop de
    pop af
    ret

; Waits until both lines are low: the computer answers a bit on the line
; the firmware left alone.
link_wait_answer:
    in a,(PORT_LINK)
    and LINK_LINES
    ret z
    call link_pause
    jr link_wait_answer

; Starts the time limit of a byte. Keeps every register.
link_byte_begin:
    push hl
    ld hl,(tickCount)
    ld (linkByteStart),hl
    pop hl
    ret

; One turn of a wait. Keeps BC, DE, HL.
link_pause:
    push hl
    push de
    ld hl,(tickCount)
    ld de,(linkByteStart)
    or a
    sbc hl,de
    ld a,h
    cp LINK_TIMEOUT_HIGH
    jr nc,link_abort
    or a
    jr nz,.sleep
    ld a,l
    cp LINK_SPIN_TICKS
    jr c,.spin
.sleep:
    halt
.spin:
    pop de
    pop hl
    ret

; Gives up the packet in progress: both lines are let go, bank A shows page
; 0 again (an application being sent back may be mapped there) and the stack
; goes back to where link_service began the packet, which sees carry set.
link_abort:
    ld sp,(linkAbortSp)
    xor a
    out (PORT_LINK),a
    ld a,FLASH_PAGE_A
    out (PORT_BANK_A),a
    scf
    ret
