; Build settings of the QW-K3.
MODEL_K3:        equ 1
MODEL_CODE:      equ 178
FLASH_PAGES:     equ 32
APP_PAGE_FIRST:  equ 8          ; applications fill pages 8 up to 15
APP_PAGE_LAST:   equ 15
CERT_PAGE:       equ 30         ; certificates (flash.asm)
OP1:             equ 842Bh      ; where the debugger looks for the OP registers
vatBottomPtr:    equ 9BBCh      ; word: where the next variable-table entry goes
LINK_MACHINE:    equ 74h        ; machine id of this calculator's packets
VAR_HEADER_LENGTH: equ 11       ; RTS data: size, type, name
VAT_ENTRY_FIXED: equ 3          ; table entry bytes besides the name
