; The example flash application: one page, run from bank A at 4000h. It
; clears the screen, shows its name and the number of keys pressed, and goes
; back to the home screen when Clear is pressed. Built with z80asm against
; the firmware's interface file; the build sets the header's length field and
; writes the application files, its symbol file and its debug records.

    include 'QWK5Plus_api.asm'

presses: equ scratchRam                 ; 2 bytes: keys pressed since the start

    org 4000h
    db 80h, 0Fh, 0, 0, 0, 0             ; the header; its length: set by the build
    db 80h, 12h, 01h, 05h               ; program id 0105h
    db 80h, 21h, 01h                    ; version 1
    db 80h, 31h, 00h                    ; .0
    db 80h, 48h                         ; the name, 8 bytes
    db "HELLOAPP"
    db 80h, 81h, 01h                    ; one page
    db 03h, 22h                         ; the dated part
    db 09h, 04h, 00h, 00h, 00h, 00h     ; time stamp
    db 80h, 7Fh, 0, 0, 0, 0             ; the program: it starts behind this field
start:
    ld hl,0
    ld (presses),hl
    call draw_screen
main_loop:
    rst 28h                             ; A := the next key's scan code
    dw fw_key_wait
    rst 28h                             ; A := what it types
    dw fw_key_char
    cp ACT_CLEAR
    ret z                               ; back to the home screen
    or a
    jp z,main_loop                      ; 2nd and Alpha type nothing
    ld hl,(presses)
    inc hl
    ld (presses),hl
    call show_presses
    jp main_loop

; The whole screen: the name in inverse, a hint, the count.
draw_screen:
    rst 28h
    dw fw_clear_screen
    ld hl,title
    ld bc,0000h                         ; line 0, column 0
    ld e,INVERSE
    rst 28h
    dw fw_put_string
    rst 28h
    dw fw_pad_line
    ld hl,hint
    ld bc,0200h
    ld e,0
    rst 28h
    dw fw_put_string
    ld hl,keys_label
    ld bc,0400h
    rst 28h
    dw fw_put_string
    ; fall through

; The number of keys pressed, on line 4 from column 6.
show_presses:
    ld hl,(presses)
    ld bc,0406h
    ld e,0
    rst 28h
    dw fw_put_decimal
    ret

title:
    db "HELLO APP", 0
hint:
    db "Clear: back", 0
keys_label:
    db "Keys", 0
