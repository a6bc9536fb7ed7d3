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
    db NAME_FIXED, NAME_COUNTED, NAME_NONE, NAME_NONE           ; 12-15
    db NAME_NONE, NAME_NONE, NAME_NONE, NAME_NONE               ; 16-19
    db NAME_COUNTED, NAME_COUNTED, NAME_COUNTED, NAME_COUNTED   ; 20-23
    db NAME_COUNTED, NAME_COUNTED, NAME_COUNTED, NAME_NONE      ; 24-27
    db NAME_NONE, NAME_NONE, NAME_NONE, NAME_NONE               ; 28-31

lcd_init_commands:
    db LCD_6BIT, LCD_ROW_COUNT_UP, LCD_SET_Z, LCD_CONTRAST, LCD_ON
LCD_INIT_COUNT:  equ $ - lcd_init_commands
