; QW-K3 menus and the names they paste (data: kept out of the code area).
; Menu and item layout: menus.asm. The VARS menu's second item is the
; function (Y) names and its fourth the pictures, as the computer's
; deletion key sequences expect.

menu_catalog:                   ; every command, in alphabetical order
    db "CATALOG", 0, MENU_LETTERS, 7
    dw 0
    db 'C'
    dw str_clrhome
    dw 0
    db 'D'
    dw str_degree
    dw 0
    db 'D'
    dw str_delvar
    dw 0
    db 'D'
    dw str_disp
    dw 0
    db 'L'                      ; the list-name marker comes first under L
    dw str_list_marker
    dw 0
    db 'L'
    dw str_lbl
    dw 0
    db 'R'
    dw str_radian

str_clrhome:     db "ClrHome", 0
str_degree:      db "Degree", 0
str_delvar:      db "DelVar ", 0   ; DELVAR_LENGTH characters
str_disp:        db "Disp ", 0
str_list_marker: db CHAR_LIST, 0
str_lbl:         db "Lbl ", 0
str_radian:      db "Radian", 0

menu_vars:
    db "VARS", 0, 0, 4
    dw menu_strings
    db 0
    dw str_menu_strings
    dw menu_functions
    db 0
    dw str_menu_functions
    dw menu_gdbs
    db 0
    dw str_menu_gdbs
    dw menu_pictures
    db 0
    dw str_menu_pictures

str_menu_strings:   db "String...", 0
str_menu_functions: db "Function...", 0
str_menu_gdbs:      db "GDB...", 0
str_menu_pictures:  db "Picture...", 0

; The names VARS submenus and the built-in list keys paste, NAME_TOKEN bytes
; each (commands.asm): the text as pasted (0-ended, padded to NAME_TEXT
; bytes), then the two name bytes the variable table and the link's headers
; hold for it. home_enter reads a pasted name back through this table. Ends
; with a 0 byte.
name_tokens:
tok_str1:    db "Str1", 0, 0, 0AAh, 00h
tok_str2:    db "Str2", 0, 0, 0AAh, 01h
tok_str3:    db "Str3", 0, 0, 0AAh, 02h
tok_str4:    db "Str4", 0, 0, 0AAh, 03h
tok_str5:    db "Str5", 0, 0, 0AAh, 04h
tok_str6:    db "Str6", 0, 0, 0AAh, 05h
tok_str7:    db "Str7", 0, 0, 0AAh, 06h
tok_str8:    db "Str8", 0, 0, 0AAh, 07h
tok_str9:    db "Str9", 0, 0, 0AAh, 08h
tok_str0:    db "Str0", 0, 0, 0AAh, 09h
tok_y1:      db 'Y', CHAR_SUB1 + 0, 0, 0, 0, 0, 5Eh, 10h
tok_y2:      db 'Y', CHAR_SUB1 + 1, 0, 0, 0, 0, 5Eh, 11h
tok_y3:      db 'Y', CHAR_SUB1 + 2, 0, 0, 0, 0, 5Eh, 12h
tok_y4:      db 'Y', CHAR_SUB1 + 3, 0, 0, 0, 0, 5Eh, 13h
tok_y5:      db 'Y', CHAR_SUB1 + 4, 0, 0, 0, 0, 5Eh, 14h
tok_y6:      db 'Y', CHAR_SUB1 + 5, 0, 0, 0, 0, 5Eh, 15h
tok_y7:      db 'Y', CHAR_SUB1 + 6, 0, 0, 0, 0, 5Eh, 16h
tok_y8:      db 'Y', CHAR_SUB1 + 7, 0, 0, 0, 0, 5Eh, 17h
tok_y9:      db 'Y', CHAR_SUB1 + 8, 0, 0, 0, 0, 5Eh, 18h
tok_y0:      db 'Y', CHAR_SUB1 + 9, 0, 0, 0, 0, 5Eh, 19h
tok_gdb1:    db "GDB1", 0, 0, 61h, 01h
tok_gdb2:    db "GDB2", 0, 0, 61h, 02h
tok_gdb3:    db "GDB3", 0, 0, 61h, 03h
tok_gdb4:    db "GDB4", 0, 0, 61h, 04h
tok_gdb5:    db "GDB5", 0, 0, 61h, 05h
tok_gdb6:    db "GDB6", 0, 0, 61h, 06h
tok_gdb7:    db "GDB7", 0, 0, 61h, 07h
tok_gdb8:    db "GDB8", 0, 0, 61h, 08h
tok_gdb9:    db "GDB9", 0, 0, 61h, 09h
tok_gdb0:    db "GDB0", 0, 0, 61h, 10h
tok_pic1:    db "Pic1", 0, 0, 60h, 01h
tok_pic2:    db "Pic2", 0, 0, 60h, 02h
tok_pic3:    db "Pic3", 0, 0, 60h, 03h
tok_pic4:    db "Pic4", 0, 0, 60h, 04h
tok_pic5:    db "Pic5", 0, 0, 60h, 05h
tok_pic6:    db "Pic6", 0, 0, 60h, 06h
tok_pic7:    db "Pic7", 0, 0, 60h, 07h
tok_pic8:    db "Pic8", 0, 0, 60h, 08h
tok_pic9:    db "Pic9", 0, 0, 60h, 09h
tok_pic0:    db "Pic0", 0, 0, 60h, 00h
tok_l1:      db 'L', CHAR_SUB1 + 0, 0, 0, 0, 0, 5Dh, 01h   ; the built-in lists (list_paste)
tok_l2:      db 'L', CHAR_SUB1 + 1, 0, 0, 0, 0, 5Dh, 02h
tok_l3:      db 'L', CHAR_SUB1 + 2, 0, 0, 0, 0, 5Dh, 03h
tok_l4:      db 'L', CHAR_SUB1 + 3, 0, 0, 0, 0, 5Dh, 04h
tok_l5:      db 'L', CHAR_SUB1 + 4, 0, 0, 0, 0, 5Dh, 05h
tok_l6:      db 'L', CHAR_SUB1 + 5, 0, 0, 0, 0, 5Dh, 06h
    db 0

; The VARS submenus: each item pastes (target 0, filed under no letter).
menu_strings:
    db "STRING", 0, 0, 10
    db 0, 0, 0
    dw tok_str1
    db 0, 0, 0
    dw tok_str2
    db 0, 0, 0
    dw tok_str3
    db 0, 0, 0
    dw tok_str4
    db 0, 0, 0
    dw tok_str5
    db 0, 0, 0
    dw tok_str6
    db 0, 0, 0
    dw tok_str7
    db 0, 0, 0
    dw tok_str8
    db 0, 0, 0
    dw tok_str9
    db 0, 0, 0
    dw tok_str0

menu_functions:
    db "FUNCTION", 0, 0, 10
    db 0, 0, 0
    dw tok_y1
    db 0, 0, 0
    dw tok_y2
    db 0, 0, 0
    dw tok_y3
    db 0, 0, 0
    dw tok_y4
    db 0, 0, 0
    dw tok_y5
    db 0, 0, 0
    dw tok_y6
    db 0, 0, 0
    dw tok_y7
    db 0, 0, 0
    dw tok_y8
    db 0, 0, 0
    dw tok_y9
    db 0, 0, 0
    dw tok_y0

menu_gdbs:
    db "GDB", 0, 0, 10
    db 0, 0, 0
    dw tok_gdb1
    db 0, 0, 0
    dw tok_gdb2
    db 0, 0, 0
    dw tok_gdb3
    db 0, 0, 0
    dw tok_gdb4
    db 0, 0, 0
    dw tok_gdb5
    db 0, 0, 0
    dw tok_gdb6
    db 0, 0, 0
    dw tok_gdb7
    db 0, 0, 0
    dw tok_gdb8
    db 0, 0, 0
    dw tok_gdb9
    db 0, 0, 0
    dw tok_gdb0

menu_pictures:
    db "PICTURE", 0, 0, 10
    db 0, 0, 0
    dw tok_pic1
    db 0, 0, 0
    dw tok_pic2
    db 0, 0, 0
    dw tok_pic3
    db 0, 0, 0
    dw tok_pic4
    db 0, 0, 0
    dw tok_pic5
    db 0, 0, 0
    dw tok_pic6
    db 0, 0, 0
    dw tok_pic7
    db 0, 0, 0
    dw tok_pic8
    db 0, 0, 0
    dw tok_pic9
    db 0, 0, 0
    dw tok_pic0

; What a home-line command answers (commands.asm).
str_done:          db "            Done", 0
str_err_syntax:    db "ERR:SYNTAX", 0
str_err_undefined: db "ERR:UNDEFINED", 0
