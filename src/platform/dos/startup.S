// The entry of DURVEK.EXE and the three interrupt handlers, in 16-bit code.
// The program's image holds one code segment and one data segment (dos.ld);
// the header starts it with SS:SP at the top of the data segment and DS, ES
// naming the program segment prefix. The C++ code, compiled for 32-bit
// operands in real mode, is called with 32-bit return addresses (calll) and
// sees DS = ES = SS = the data segment for the whole run.
        .code16
        .section .startup, "ax"

        .globl _start
_start:
        mov     %ds, %bx                // the program segment prefix
        mov     %ss, %ax                // the data segment
        mov     %ax, %es
        cld
        // The zeroed storage: DOS hands over memory as it finds it.
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        push    %ax
        xor     %al, %al
        rep stosb
        pop     %ax
        // The command tail at offset 80h of the prefix, DS still naming it.
        mov     $0x80, %si
        mov     $dos_command_tail, %di
        mov     $128, %cx
        rep movsb
        mov     %ax, %ds
        mov     %ax, %cs:dos_data_segment
        movzwl  %sp, %esp
        xor     %ebp, %ebp
        calll   DosArguments
        pushl   %eax                    // argv
        pushl   $2                      // argc: the name and the tail
        calll   main
        pushl   %eax
        calll   DosExit                 // does not return

// The data segment, for the handlers, which may be entered with any DS.
dos_data_segment:
        .word   0

// Interrupt 24h, a device error: the request is failed at once (AL = 3)
// and the device error code (DI's low byte) recorded, plus 1, for the
// request's caller. Only registers are touched: DOS is in the middle of a
// request.
        .globl dos_critical_handler
dos_critical_handler:
        push    %ds
        push    %ax
        mov     %cs:dos_data_segment, %ax
        mov     %ax, %ds
        mov     %di, %ax
        xor     %ah, %ah
        inc     %ax
        mov     %ax, dos_critical_record
        pop     %ax
        pop     %ds
        mov     $3, %al
        iret

// Interrupt 23h, Ctrl-C or Ctrl-Break, entered with the registers of the
// request DOS found it in. While a write to standard output is in hand the
// interrupt is only noted and the request goes on (IRET); otherwise the run
// ends at once, on a stack of its own at the top of the data segment.
        .globl dos_break_handler
dos_break_handler:
        push    %ds
        push    %ax
        mov     %cs:dos_data_segment, %ax
        mov     %ax, %ds
        cmpb    $0, dos_break_held
        je      1f
        movb    $1, dos_break_pending
        pop     %ax
        pop     %ds
        iret
1:      mov     %ax, %es
        cli
        mov     %ax, %ss
        mov     $__stack_top, %sp
        sti
        movzwl  %sp, %esp
        cld
        calll   DosKeyboardInterrupt    // does not return

// Interrupt 00h, the divide fault: the run ends with 200 at the offset of
// the faulting instruction (the top word of the interrupt's frame).
        .globl dos_divide_handler
dos_divide_handler:
        mov     %sp, %bx
        mov     %ss:(%bx), %cx
        mov     %cs:dos_data_segment, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cli
        mov     %ax, %ss
        mov     $__stack_top, %sp
        sti
        movzwl  %sp, %esp
        cld
        movzwl  %cx, %ecx
        pushl   %ecx
        calll   DosDivideFault          // does not return

        .section .note.GNU-stack, "", @progbits
