; The two call forms of this calculator family: RST 28h followed by a word
; calls the firmware routine at that word and returns behind the word;
; CALL 0050h followed by a word jumps there. Registers and flags reach the
; routine unchanged. Not for use from the interrupt handler (one target word).

bcall_dispatch:
    ex (sp),hl                  ; HL -> the word; the caller's HL on the stack
    push af
    ld a,(hl)
    ld (bcallTarget),a
    inc hl
    ld a,(hl)
    ld (bcallTarget + 1),a
    inc hl
    pop af
    ex (sp),hl                  ; return address now behind the word
    push hl
    ld hl,(bcallTarget)
    ex (sp),hl                  ; target on the stack, the caller's HL back
    ret

bjump_dispatch:
    ex (sp),hl                  ; HL -> the word; the caller's HL on the stack
    push af
    ld a,(hl)
    ld (bcallTarget),a
    inc hl
    ld a,(hl)
    ld (bcallTarget + 1),a
    pop af
    ld hl,(bcallTarget)
    ex (sp),hl                  ; the target replaces the return address
    ret
