; The workbench's own calculator firmware: it boots, draws a home screen,
; counts timer ticks and shows the keys typed. The assembler is given the
; model file first (model_qwk5plus.asm or model_qwk3.asm), then this file.
;
; Layout of flash page 0: the restart vectors, then all code up to code_end,
; then data only (strings, font, key map). The build decodes everything
; below code_end and refuses opcodes outside the documented Z80 set, so no
; data may sit in the code area.

FW_VERSION_MAJOR: equ 2         ; system version 2.00: above what the link
FW_VERSION_MINOR: equ 0         ; modules require before they send applications
BOOT_VERSION_MAJOR: equ 1
BOOT_VERSION_MINOR: equ 0

    include 'hardware.asm'
    include 'ram.asm'

    org 0000h
reset_vector:
    di
    jp boot

    ds 08h - $
rst08:
    ret
    ds 10h - $
rst10:
    ret
    ds 18h - $
rst18:
    ret
    ds 20h - $
rst20:
    ret
    ds 28h - $
rst28:                          ; RST 28h, dw entry: call a firmware routine
    jp bcall_dispatch
    ds 30h - $
rst30:
    ret
    ds 38h - $
rst38:                          ; IM 1 interrupt
    jp isr
    ds 50h - $
bjump_vector:                   ; CALL 0050h, dw entry: jump to a firmware routine
    jp bjump_dispatch

; The routines a RAM program or an application may call, at addresses that
; stay put from one firmware version to the next and are the same on every
; model: call them with RST 28h and the entry's address (dw fw_put_string),
; or with CALL. What each takes and keeps: firmware/README.md, "Writing a
; program or an application".
    ds 60h - $
fw_put_glyph:   jp put_glyph
fw_put_string:  jp put_string
fw_pad_line:    jp pad_line
fw_put_decimal: jp put_decimal
fw_clear_screen: jp lcd_clear
fw_key_wait:    jp key_wait
fw_key_read:    jp key_read
fw_key_char:    jp key_translate
fw_div_hl_10:   jp div_hl_10
fw_app_page:    jp app_page_map

    include 'boot.asm'
    include 'interrupts.asm'
    include 'syscalls.asm'
    include 'lcd.asm'
    include 'text.asm'
    include 'keys.asm'
    include 'home.asm'
    include 'link.asm'
    include 'packets.asm'
    include 'vars.asm'
    include 'listings.asm'
    include 'flash.asm'
    include 'apps.asm'
    include 'launcher.asm'
    include 'run.asm'
    include 'gilt.asm'
    if MODEL_K3
    include 'menus.asm'
    include 'commands.asm'
    endif
code_end:

    include 'strings.asm'
    include 'font.asm'
    include 'keymap.asm'
    if MODEL_K3
    include 'menu_data.asm'
    endif

fw_info:                        ; identifies the image: tag, model, version
    db "QWFW", MODEL_CODE, FW_VERSION_MAJOR, FW_VERSION_MINOR, 0
image_end:
