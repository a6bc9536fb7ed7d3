; A small flash application of our own for the link's end-to-end tests: one
; page, run from bank A at 4000h. Its header fields: the header and its
; length (Padhex fills it), program id, version 1.2, name, page count, the
; dated part, then the program field and the code. It shows a line of text
; through the firmware's routines and returns.

    org 4000h
    db 80h, 0Fh, 0, 0, 0, 0             ; the header; its length from Padhex
    db 80h, 12h, 01h, 04h               ; program id 0104h
    db 80h, 21h, 01h                    ; version 1
    db 80h, 31h, 02h                    ; .2
    db 80h, 48h                         ; the name
    db "QWDEMO"
    db 0, 0
    db 80h, 81h, 01h                    ; one page
    db 03h, 22h                         ; the dated part
    db 09h, 04h, 12h, 34h, 56h, 78h     ; time stamp
    db 80h, 7Fh, 0, 0, 0, 0             ; the program
start:
    ld hl,message
    ld b,message_end - message
    xor a
.sum:                                   ; something to run: the message's byte sum in A
    add a,(hl)
    inc hl
    djnz .sum
    ret
message:
    db "Hello from flash"
message_end:
