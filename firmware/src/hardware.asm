; Ports, bits and commands of the gate array and the LCD controller.

PORT_LINK:        equ 00h       ; link lines: bits 0-1 pull lines 0-1 low
PORT_KEYPAD:      equ 01h       ; out: group select (0 = selected), in: key bits (0 = down)
PORT_INT_ACK:     equ 02h
PORT_INT_MASK:    equ 03h       ; out: enabled sources (acknowledges those written)
PORT_INT_STATUS:  equ 04h       ; in: pending sources, bit 3 = ON key up
PORT_MAP:         equ 04h       ; out: bit 0 map mode, bits 1-2 timer period
PORT_RAM_C:       equ 05h       ; Gilt Edition: RAM page of bank C
PORT_BANK_A:      equ 06h
PORT_BANK_B:      equ 07h
PORT_LCD_CMD:     equ 10h
PORT_LCD_DATA:    equ 11h
PORT_CHIP_ID:     equ 15h       ; standard gate array reads back 15h here
PORT_ASSIST:      equ 09h       ; Gilt Edition link assist: status
PORT_ASSIST_IN:   equ 0Ah       ; Gilt Edition link assist: the byte from the computer
PORT_ASSIST_OUT:  equ 0Dh       ; Gilt Edition link assist: the byte for the computer
PORT_UNLOCK:      equ 14h       ; Gilt Edition: bit 0 opens ports 21h-26h to writes
PORT_SPEED:       equ 20h       ; Gilt Edition: CPU speed setting in bits 0-1
PORT_FLASH_LIMIT_LOW: equ 22h   ; Gilt Edition (unlocked): lowest flash page no code may run from
PORT_FLASH_LIMIT_HIGH: equ 23h  ; Gilt Edition (unlocked): highest such page
PORT_LIMIT_BIT8:  equ 24h       ; Gilt Edition (unlocked): bit 8 of the two flash limits
PORT_XTAL_FACTOR: equ 2Fh       ; Gilt Edition: clock factor per speed setting for timers in mode 3
PORT_XTAL0_CONTROL: equ 30h     ; Gilt Edition crystal timer 0: mode (bits 6-7), divisor (bits 0-5)
PORT_XTAL0_COUNT: equ 32h       ; crystal timer 0: out = count, in = what is left of it
PORT_XTAL1_CONTROL: equ 33h
PORT_XTAL1_COUNT: equ 35h

INT_ON:           equ 0         ; bit numbers of the interrupt sources
INT_TIMER:        equ 1
INT_LINK:         equ 4
INT_XTAL0:        equ 5         ; Gilt Edition crystal timers 0 and 1
INT_XTAL1:        equ 6
ON_RELEASED:      equ 3         ; bit of IN 4: the ON key is up
INT_ON_MASK:      equ 01h
INT_TIMER_MASK:   equ 02h
INT_LINK_MASK:    equ 10h
INT_XTAL0_MASK:   equ 20h
INT_XTAL1_MASK:   equ 40h
INT_SOURCES:      equ 0F7h      ; IN 4 bits that are sources (bit 3 is the ON key's level)

LINK_LINE0:       equ 01h       ; port 0 bits: out = pull the line low, in = level
LINK_LINE1:       equ 02h
LINK_LINES:       equ 03h
ASSIST_BYTE_IN:   equ 4         ; port 9 bit: a byte from the computer waits
ASSIST_OUT_FREE:  equ 5         ; port 9 bit: the computer has taken the last byte

MAP_SETUP:        equ 00h       ; map mode 0, fastest periodic timer
RAM_PAGE_STD:     equ 41h       ; page register value of RAM page 1 (bit 6 = RAM)
RAM_PAGE_GILT:    equ 81h       ; the same on the Gilt Edition (bit 7 = RAM)
FLASH_PAGE_A:     equ 00h       ; bank A shows flash page 0 until an app is run

LCD_6BIT:         equ 00h
LCD_8BIT:         equ 01h
LCD_OFF:          equ 02h
LCD_ON:           equ 03h
LCD_ROW_COUNT_UP: equ 05h       ; data access steps the row downward
LCD_COLUMN_COUNT_UP: equ 07h    ; data access steps the column to the right
LCD_SET_COLUMN:   equ 20h
LCD_SET_Z:        equ 40h
LCD_SET_ROW:      equ 80h
LCD_CONTRAST:     equ 0F0h
LCD_COLUMNS:      equ 20        ; 6-dot columns in 6-bit mode
LCD_ROWS:         equ 64
LCD_SHOWN_BYTES:  equ 12        ; bytes of a row the screen shows (96 dots)
GLYPH_ROWS:       equ 8

KEY_GROUPS:       equ 7
KEY_ALL_GROUPS:   equ 00h
KEY_NO_GROUP:     equ 0FFh
