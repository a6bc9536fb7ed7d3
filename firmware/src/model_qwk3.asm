; Build settings of the QW-K3.
MODEL_K3:        equ 1
MODEL_CODE:      equ 178
FLASH_PAGES:     equ 32
APP_PAGE_LOW:    equ 8          ; applications fill pages 8 up to 15
APP_PAGE_HIGH:   equ 15
OP1:             equ 842Bh      ; where the debugger looks for the OP registers
vatBottomPtr:    equ 9BBCh      ; word: lowest byte of the variable table
