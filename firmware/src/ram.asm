; RAM map. Bank B is switched to RAM page 1 at boot, so 8000h-FFFFh is one
; 32 KB block: page 1 at 8000h-BFFFh, page 0 at C000h-FFFFh. Where the
; debugger reads operating-system data (OP registers, variable table) the
; firmware keeps those structures at the addresses it expects.

RAM_START:       equ 8000h
RAM_END:         equ 0FFFFh

; Firmware variables, 8000h-80FFh.
tickCount:       equ 8000h      ; 4 bytes: periodic interrupts since boot
bcallTarget:     equ 8004h      ; 2: entry of the B_CALL/B_JUMP in progress
irqMask:         equ 8006h      ; 1: interrupt sources enabled in port 3
modState:        equ 8007h      ; 1: MOD_NONE, MOD_SECOND, MOD_ALPHA, MOD_ALPHA_LOCK
lastScan:        equ 8008h      ; 1: scan code down at the last scan, 0 = none
cursorPos:       equ 8009h      ; 1: text cell of the cursor, 0..TEXT_CELLS-1
shownTicks:      equ 800Ah      ; 2: tick count on the screen
shownMod:        equ 800Ch      ; 1: modifier shown on the screen
blinkPhase:      equ 800Dh      ; 1: cursor blink phase on the screen
chipKind:        equ 800Eh      ; 1: 0 standard gate array, 1 Gilt Edition
numBuf:          equ 8010h      ; 6: decimal digits and their end
textBuf:         equ 8020h      ; TEXT_CELLS bytes: the typed text
xtal0Count:      equ 8070h      ; 4: Gilt Edition crystal timer 0 runs since boot
xtal1Count:      equ 8074h      ; 4: Gilt Edition crystal timer 1 runs since boot
shownXtal:       equ 8078h      ; 2: crystal timer 0 count on the screen
shownSpeed:      equ 807Ah      ; 1: speed setting on the screen
menuTable:       equ 807Ch      ; 2: QW-K3: the open menu, 0 = the home screen
menuItems:       equ 807Eh      ; 2:   its first item
menuFlags:       equ 8080h      ; 1:   its flags
menuCount:       equ 8081h      ; 1:   its item count
menuSelect:      equ 8082h      ; 1:   the selected item
menuTop:         equ 8083h      ; 1:   the item on the first menu row
delName:         equ 8084h      ; 8: QW-K3: the name field a DelVar line names
appPageFirst:    equ 808Ch      ; 1: first page of the application area (by chip)
appPageLast:     equ 808Dh      ; 1: last page of it, in the direction it fills
launchKind:      equ 808Eh      ; 1: the open launcher menu (LAUNCH_...), 0 = none
launchCount:     equ 808Fh      ; 1:   its item count
launchSelect:    equ 8090h      ; 1:   the selected item
launchTop:       equ 8091h      ; 1:   the item on its first row
runPage:         equ 8092h      ; 1: first flash page of the running application
runSize:         equ 8093h      ; 2: bytes a running RAM program takes at progStart
hdrPages:        equ 8095h      ; 1: app_header_scan: the header's page count
hdrNameLen:      equ 8096h      ; 1:   bytes of its name field (0: none)
hdrName:         equ 8097h      ; 2:   where the name field's bytes are (in bank A)
nameField:       equ 8099h      ; 8: a name as VAR headers carry it, zero-padded
hdrProgram:      equ 80A1h      ; 2: app_header_scan: its program field's tag (0: none)
appVisitor:      equ 80A3h      ; 2: the routine app_walk visits each application with
runPending:      equ 80A5h      ; 1: the menu whose item starts next (run_chosen; 0: none)
runIndex:        equ 80A6h      ; 1:   that item
FW_VARS_END:     equ 8100h

; The flash writer runs from here (flash.asm): the chip takes a command
; sequence only while no flash byte is read, instruction fetches included.
flashWriter:     equ 8100h      ; up to FLASH_WRITER_ROOM bytes
FLASH_WRITER_ROOM: equ 80h

; OP1-OP6, 11 bytes each (OP1 comes from the model file), zero at boot.
OP2:             equ OP1 + 11
OP3:             equ OP1 + 22
OP4:             equ OP1 + 33
OP5:             equ OP1 + 44
OP6:             equ OP1 + 55

; Link engine: packet buffer and state (8900h-89EFh).
linkBuffer:      equ 8500h      ; bodies of incoming packets, outgoing screen data
LINK_BUFFER_SIZE: equ 0400h
linkState:       equ 8900h
linkAbortSp:     equ 8900h      ; 2: stack of the packet service, for link_abort
linkByteStart:   equ 8902h      ; 2: low word of tickCount when the byte began
linkHeader:      equ 8904h      ; 4: the header of the packet being handled
linkCommand:     equ 8905h      ;   its command byte
linkLength:      equ 8906h      ;   its length field
linkSum:         equ 8908h      ; 2: sum of the body bytes received or sent
linkPending:     equ 890Ah      ; 1: what the next packet continues (PENDING_...)
linkEntrySize:   equ 890Bh      ; 1: variable-table bytes of the announced variable
linkNameLen:     equ 890Ch      ; 1: name bytes it keeps in the table (0 = fixed form)
linkVarHeader:   equ 8910h      ; 13: size, type, name (8), version, flag of it
linkVarSize:     equ 8910h
linkVarType:     equ 8912h
linkVarName:     equ 8913h
linkVarVersion:  equ 891Bh
linkVarFlag:     equ 891Ch      ;   80h: archived (QW-K5 Plus)
linkEntry:       equ 8920h      ; 2: type byte of the table entry found (var_find)
linkDataAddr:    equ 8922h      ; 2: its data address
linkDataSize:    equ 8924h      ; 2: its data size
linkEntryName:   equ 8926h      ; 2: the first byte of its name in the table
linkDirCursor:   equ 8928h      ; 2: the table entry a directory listing sends next
linkAppsLength:  equ 892Ah      ; 2: bytes of the application list in linkBuffer
linkFlashAddr:   equ 892Ch      ; 2: where in bank A the announced flash block goes
linkFlashBase:   equ 892Eh      ; 1: flash page of the incoming application's first page
linkFlashPage:   equ 892Fh      ; 1: flash page of the announced block
linkFlashOn:     equ 8930h      ; 1: an application is coming in (its EOT gets ACK)
linkNameForm:    equ 8932h      ; 1: name form of the announced variable (NAME_...)
linkGetBase:     equ 8933h      ; 1: first flash page of the application being sent back
linkGetPages:    equ 8934h      ; 1:   its page count
linkGetPage:     equ 8935h      ; 1:   the page (0-based) of its next block
linkGetAddr:     equ 8936h      ; 2:   the address in bank A of its next block
linkCertAddr:    equ 8938h      ; 2: where in the certificate page the next block goes
linkNewHeader:   equ 893Ah      ; 13: the announced header while the table is searched
LINK_STATE_END:  equ 89F0h

; System flags, always addressed through IY.
sysFlags:        equ 89F0h
FLAGS_KBD:       equ 30h        ; keypad flags
KBD_KEY_READY:   equ 0          ;   a key waits at KBD_SCAN_CODE
FLAGS_FW:        equ 31h        ; firmware flags
FW_DISPLAY_OFF:  equ 0          ;   the display was switched off (2nd, ON)
FW_ON_HELD:      equ 1          ;   ON interrupts paused until the key is up
KBD_SCAN_CODE:   equ 33h        ; the typed key; read only with LD A,(IY+33h)
SYS_FLAGS_END:   equ 8A40h

; Variable area: data grows up from userMem, the variable table grows down
; from VAT_TOP; (vatBottomPtr) is the table's lowest byte.
userMemEnd:      equ 8A40h      ; word: first free byte above the variable data
scratchRam:      equ 8A80h      ; free for programs and applications while they run
SCRATCH_SIZE:    equ 0D80h      ;   up to 97FFh; the firmware never uses it
userMem:         equ 9D00h
progStart:       equ userMem    ; a RAM program is copied here and run (run.asm)
VAT_TOP:         equ 0FE66h

; Stack: FE67h-FFFFh, the first push lands at FFFFh.
STACK_TOP:       equ 0000h
