; Build settings of the QW-K5 Plus family. The Gilt Edition runs the same
; image: the boot code tells the two gate arrays apart at run time.
MODEL_K3:        equ 0
MODEL_CODE:      equ 158
FLASH_PAGES:     equ 32
APP_PAGE_FIRST:  equ 21         ; applications fill pages 21 down to 12
APP_PAGE_FIRST_GILT: equ 105    ;   on the Gilt Edition 105 down to 12
APP_PAGE_LAST:   equ 12
CERT_PAGE:       equ 30         ; certificates (flash.asm)
CERT_PAGE_GILT:  equ 126
OP1:             equ 8478h      ; where the debugger looks for the OP registers
vatBottomPtr:    equ 982Eh      ; word: where the next variable-table entry goes
LINK_MACHINE:    equ 73h        ; machine id of this calculator's packets
VAR_HEADER_LENGTH: equ 13       ; RTS data: size, type, name, version, flag
VAT_ENTRY_FIXED: equ 6          ; table entry bytes besides the name
