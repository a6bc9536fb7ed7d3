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

mod_names:                      ; four bytes per modifier state
    db "   ", 0
    db "2nd", 0
    db "alp", 0
    db "ALP", 0

lcd_init_commands:
    db LCD_6BIT, LCD_ROW_COUNT_UP, LCD_SET_Z, LCD_CONTRAST, LCD_ON
LCD_INIT_COUNT:  equ $ - lcd_init_commands
