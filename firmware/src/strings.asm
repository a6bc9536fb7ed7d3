; Texts and small tables of the firmware (data: kept out of the code area).

str_title:
    if MODEL_K3
    db "QW-K3", 0
    else
    db "QW-K5 Plus", 0
    endif
str_gilt:
    db " GE", 0
str_subtitle:
    db "test firmware", 0
str_ticks:
    db "Ticks", 0
str_gilt_line:                  ; Gilt Edition line 1; the fields are drawn into the gaps
    db "Spd   Xtal ", 0
speed_digits:                   ; the CPU speed of speed settings 0-3
    db "4210"

str_apps:        db "APPS", 0     ; the launcher menus (launcher.asm)
str_prgm:        db "PRGM", 0
str_none:        db "  (none)", 0
str_err_invalid: db "ERR:INVALID", 0 ; no program to start in it (run.asm)
str_err_memory:  db "ERR:MEMORY", 0  ; the program does not fit the free memory

mod_names:                      ; four bytes per modifier state
    db "   ", 0
    db "2nd", 0
    db "alp", 0
    db "ALP", 0

version_data:                   ; the version DATA: system, boot code, battery low,
    db FW_VERSION_MAJOR, FW_VERSION_MINOR  ; hardware revision (set at run time),
    db BOOT_VERSION_MAJOR, BOOT_VERSION_MINOR ; language and sublanguage (English, US)
    db 0, 0, 9, 1

packet_handlers:                ; command, handler; the last entry takes the rest
    db CMD_RTS
    dw packet_rts
    db CMD_VAR
    dw packet_rts
    db CMD_DATA
    dw packet_data
    db CMD_REQ
    dw packet_req
    db CMD_DEL
    dw packet_del
    db CMD_EOT
    dw packet_eot
    db CMD_KEY
    dw packet_key
    db CMD_SCR
    dw packet_scr
    db CMD_VER
    dw packet_ver
    db CMD_CTS
    dw packet_cts
    db CMD_RDY
    dw packet_ack
    db CMD_ACK
    dw packet_ack_in
    db CMD_ERR
    dw packet_forget
    db CMD_SKIP
    dw packet_skip_in
    db 0
    dw packet_other

name_forms:                     ; by type (low five bits): how the table keeps its name
    db NAME_FIXED, NAME_COUNTED, NAME_FIXED, NAME_FIXED         ; 0-3
    db NAME_FIXED, NAME_COUNTED, NAME_COUNTED, NAME_FIXED       ; 4-7
    db NAME_FIXED, NAME_NONE, NAME_NONE, NAME_FIXED             ; 8-11
    db NAME_FIXED, NAME_COUNTED, NAME_NONE, NAME_EMPTY          ; 12-15: 15 window
    db NAME_EMPTY, NAME_EMPTY, NAME_NONE, NAME_NONE             ; 16-19: 16 zoom, 17 table
    db NAME_COUNTED, NAME_COUNTED, NAME_COUNTED, NAME_COUNTED   ; 20-23
    db NAME_COUNTED, NAME_COUNTED, NAME_COUNTED, NAME_NONE      ; 24-27
    db NAME_NONE, NAME_NONE, NAME_NONE, NAME_NONE               ; 28-31

name_kinds:                     ; by type (low five bits): types of one kind share names
    db 00h, 01h, 02h, 03h, 04h, 05h, 05h, 07h   ; 6 protected program: a program
    db 08h, 09h, 0Ah, 03h, 00h, 01h, 0Eh, 0Fh   ; 11 equation, 12 complex: real, 13 list
    if MODEL_K3
    db 10h, 11h, 12h, 13h, 00h, 00h, 00h, 00h   ; 20-23 fractions: reals
    else
    db 10h, 11h, 12h, 13h, 14h, 15h, 16h, 17h
    endif
    db 18h, 19h, 1Ah, 1Bh, 1Ch, 1Dh, 1Eh, 1Fh

lcd_init_commands:
    db LCD_6BIT, LCD_ROW_COUNT_UP, LCD_SET_Z, LCD_CONTRAST, LCD_ON
LCD_INIT_COUNT:  equ $ - lcd_init_commands
