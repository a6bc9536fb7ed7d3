; The example RAM program, linked for progStart, where the firmware copies a
; program before it runs it. It shows where it runs and how long it is (HL
; and BC on entry), waits for a key and goes back to the home screen. The
; build writes it as a program variable (QW-K5 Plus and QW-K3 files) whose
; bytes begin with the assembly mark BBh 6Dh.

    include 'QWK5Plus_api.asm'

    org progStart
start:
    push bc                             ; BC: the program's size
    push hl                             ; HL: where it runs
    rst 28h
    dw fw_clear_screen
    ld hl,title
    ld bc,0000h
    ld e,INVERSE
    rst 28h
    dw fw_put_string
    rst 28h
    dw fw_pad_line
    ld e,0
    ld hl,at_label
    ld bc,0200h
    rst 28h
    dw fw_put_string
    pop hl
    ld bc,0209h
    rst 28h
    dw fw_put_decimal
    ld hl,size_label
    ld bc,0300h
    rst 28h
    dw fw_put_string
    pop hl
    ld bc,0309h
    rst 28h
    dw fw_put_decimal
    ld hl,hint
    ld bc,0500h
    rst 28h
    dw fw_put_string
wait_key:
    rst 28h
    dw fw_key_wait
    ret                                 ; back to the home screen

title:
    db "HELLO PROGRAM", 0
at_label:
    db "Runs at", 0
size_label:
    db "Bytes", 0
hint:
    db "Any key: back", 0
