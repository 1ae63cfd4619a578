/* The program's first and last instructions under DOS: checks for a 386 with a 387 in real mode,
   enters 32-bit protected mode with every segment based at the load address, and drops back to
   real mode for each BIOS or DOS call. Depends on nothing but the linker script's symbols. */

        .set codeSelector32, 0x08
        .set dataSelector32, 0x10
        .set codeSelector16, 0x18
        .set dataSelector16, 0x20
        .set descriptorCount, 4
        .set faultVectors, 32
        .set realStackBytes, 2048
        .set protectedStackBytes, 32768
        .set commandTailOffset, 0x80     /* in the PSP: length byte, text, carriage return */
        .set commandTailBytes, 128
        .set pspMemoryTop, 0x02          /* in the PSP: the segment just past the program's memory */
        .set flagsSettable286, 0x7000    /* IOPL and NT: stuck at 0 on a 286 in real mode */
        .set flagsStuck8086, 0xF000      /* stuck at 1 on an 8086 */

/* The call record shared with the C++ side (RealModeCall): eleven double words. */
        .set callEax, 0
        .set callEbx, 4
        .set callEcx, 8
        .set callEdx, 12
        .set callEsi, 16
        .set callEdi, 20
        .set callDs, 24
        .set callEs, 28
        .set callFlags, 32
        .set callInterrupts, 36
        .set callNumber, 40
        .set callDoubleWords, 11

/* Every data segment register from one selector (through AX). */
        .macro  loadSegments selector
        mov     \selector, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        mov     %ax, %ss
        .endm

        .section .text16, "awx"
        .code16
        .globl dosEntry
dosEntry:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %es, pspSegment
        mov     %ax, realModeSegment

        /* Only 8086 instructions until the processor is known to be a 386. */
        pushf
        pop     %cx
        mov     %cx, %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $flagsStuck8086, %ax
        cmp     $flagsStuck8086, %ax
        je      no386
        mov     %cx, %ax
        or      $flagsSettable286, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $flagsSettable286, %ax
        jz      no386

        /* Under a memory manager DOS itself runs in virtual-8086 mode; protected mode is taken. */
        smsw    %ax
        test    $1, %al
        jnz     virtual86

        fninit
        movw    $0x5A5A, fpuProbe
        fnstsw  fpuProbe
        cmpb    $0, fpuProbe
        jne     noFpu

        /* DOS gives the program what it asks for beyond the image if it can, else the largest
           block it has; the state past the image is cleared below, so it must all lie within. */
        mov     %es:pspMemoryTop, %bp
        mov     %es, %ax
        sub     %ax, %bp                 /* paragraphs from the PSP on */
        cmp     $neededParagraphs, %bp
        jb      noMemory

        /* Keep the command tail where the protected-mode side can read it. */
        push    %ds
        mov     pspSegment, %ds
        mov     $commandTailOffset, %si
        push    %cs
        pop     %es
        mov     $commandTail, %di
        mov     $commandTailBytes, %cx
        cld
        rep movsb
        pop     %ds

        xor     %eax, %eax
        mov     %cs, %ax
        shl     $4, %eax
        mov     %eax, loadBase

        /* Every descriptor but the null one is based at the load address. */
        mov     $gdt + 8, %bx
        mov     $descriptorCount, %cx
1:      mov     %ax, 2(%bx)
        ror     $16, %eax
        mov     %al, 4(%bx)
        mov     %ah, 7(%bx)
        ror     $16, %eax
        add     $8, %bx
        loop    1b

        mov     %eax, %edx
        add     $gdt, %eax
        mov     %eax, gdtRegister + 2
        mov     %edx, %eax
        add     $idt, %eax
        mov     %eax, protectedIdtRegister + 2
        sidtl   realIdtRegister

        cli
        lgdtl   gdtRegister
        lidtl   protectedIdtRegister
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $codeSelector32, $protectedEntry

no386:
        mov     $no386Message, %dx
        jmp     refuse
virtual86:
        mov     $virtual86Message, %dx
        jmp     refuse
noFpu:
        mov     $noFpuMessage, %dx
        jmp     refuse
noMemory:
        push    %cs
        pop     %es
        cld
        mov     $memoryMessage, %di
        mov     $needsText, %si
        call    putText
        mov     $neededKilobytes, %ax
        call    putDecimal
        mov     $conventionalText, %si
        call    putText
        mov     %bp, %ax
        shr     $6, %ax                  /* paragraphs to KB, rounded down */
        call    putDecimal
        mov     $freeText, %si
        call    putText
        movb    $'$', %es:(%di)
        mov     $memoryMessage, %dx
refuse:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

/* Writes AX in decimal at ES:DI, without leading zeros, and moves DI past it. */
putDecimal:
        mov     $10, %bx
        xor     %cx, %cx
1:      xor     %dx, %dx
        div     %bx
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     1b
2:      pop     %ax
        add     $'0', %al
        stosb
        loop    2b
        ret

/* Copies the "$"-terminated text at DS:SI to ES:DI, without its "$", and moves DI past it. */
putText:
1:      lodsb
        cmp     $'$', %al
        je      2f
        stosb
        jmp     1b
2:      ret

/* Second half of callRealMode: from the 16-bit protected-mode segment down to real mode, the
   call, and back up. */
toReal16:
        loadSegments $dataSelector16
        mov     %cr0, %eax
        and     $0xFE, %al
        mov     %eax, %cr0
        .byte   0xEA                     /* jmp far realModeSegment:inRealMode */
        .word   inRealMode
realModeSegment:
        .word   0
inRealMode:
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %ss
        mov     $realStackTop, %sp
        lidtl   realIdtRegister
        pushw   realCall + callDs
        pushw   realCall + callEs
        mov     realCall + callEax, %eax
        mov     realCall + callEbx, %ebx
        mov     realCall + callEcx, %ecx
        mov     realCall + callEdx, %edx
        mov     realCall + callEsi, %esi
        mov     realCall + callEdi, %edi
        testb   $1, realCall + callInterrupts
        jz      1f
        sti
1:      pop     %es
        pop     %ds
        .byte   0xCD                     /* int interruptNumber */
interruptNumber:
        .byte   0
        cli
        mov     %eax, %cs:realCall + callEax
        mov     %ebx, %cs:realCall + callEbx
        mov     %ecx, %cs:realCall + callEcx
        mov     %edx, %cs:realCall + callEdx
        mov     %esi, %cs:realCall + callEsi
        mov     %edi, %cs:realCall + callEdi
        mov     %ds, %cs:realCall + callDs
        mov     %es, %cs:realCall + callEs
        pushf
        popw    %cs:realCall + callFlags
        mov     %cs, %ax
        mov     %ax, %ds
        lidtl   protectedIdtRegister
        mov     %cr0, %eax
        or      $1, %al
        mov     %eax, %cr0
        ljmpl   $codeSelector32, $backTo32

/* A processor exception: no state is worth keeping; report it from a fresh stack. */
        .code32
        .irp    vector, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
faultStub\vector:
        push    $\vector
        jmp     faultCommon
        .endr
faultCommon:
        loadSegments $dataSelector32
        pop     %eax
        mov     $protectedStackTop, %esp
        push    %eax
        call    dosFault
1:      hlt
        jmp     1b

        .balign 8
gdt:
        .quad   0
        .word   0xFFFF, 0
        .byte   0, 0x9A, 0xCF, 0         /* 32-bit code, 4 GiB */
        .word   0xFFFF, 0
        .byte   0, 0x92, 0xCF, 0         /* 32-bit data, 4 GiB */
        .word   0xFFFF, 0
        .byte   0, 0x9A, 0x00, 0         /* 16-bit code, 64 KiB, as real mode sees it */
        .word   0xFFFF, 0
        .byte   0, 0x92, 0x00, 0         /* 16-bit data, 64 KiB */
gdtEnd:

        .balign 8
idt:
        .irp    vector, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        .word   faultStub\vector, codeSelector32
        .byte   0, 0x8E                  /* present 32-bit interrupt gate */
        .word   0
        .endr
idtEnd:

        .balign 4
gdtRegister:
        .word   gdtEnd - gdt - 1
        .long   0
        .balign 4
protectedIdtRegister:
        .word   idtEnd - idt - 1
        .long   0
        .balign 4
realIdtRegister:
        .word   0
        .long   0

        .balign 4
        .globl  loadBase
loadBase:
        .long   0
        .globl  pspSegment
pspSegment:
        .word   0
fpuProbe:
        .word   0
        .globl  commandTail
commandTail:
        .skip   commandTailBytes
        .balign 4
realCall:
        .skip   callDoubleWords * 4
savedStack:
        .long   0
callPointer:
        .long   0

no386Message:
        .ascii  "RETRACE needs a 386 or better.\r\n$"
virtual86Message:
        .ascii  "RETRACE cannot run under a memory manager (EMM386, QEMM): boot without one.\r\n$"
noFpuMessage:
        .ascii  "RETRACE needs a maths coprocessor (387 or better).\r\n$"
needsText:
        .ascii  "RETRACE needs $"
conventionalText:
        .ascii  " KB of conventional memory; $"
freeText:
        .ascii  " KB are free.\r\n$"
memoryMessage:
        .skip   80

        .balign 16
        .skip   realStackBytes
        .globl  realStackTop
realStackTop:

        .text
        .code32
protectedEntry:
        loadSegments $dataSelector32
        mov     $protectedStackTop, %esp
        cld
        mov     $__bss_start, %edi
        mov     $__bss_end, %ecx
        sub     %edi, %ecx
        xor     %eax, %eax
        rep stosb
        mov     $__init_array_start, %ebx
1:      cmp     $__init_array_end, %ebx
        jae     2f
        call    *(%ebx)
        add     $4, %ebx
        jmp     1b
2:      call    dosMain
3:      hlt
        jmp     3b

/* void callRealMode(RealModeCall* call): runs `int call->number` in real mode with the
   record's registers, and writes the registers and flags it returned with back into it. */
        .globl  callRealMode
callRealMode:
        push    %ebp
        push    %ebx
        push    %esi
        push    %edi
        mov     20(%esp), %esi
        mov     %esi, callPointer
        mov     callNumber(%esi), %eax
        mov     %al, interruptNumber
        mov     $realCall, %edi
        mov     $callDoubleWords, %ecx
        cld
        rep movsl
        mov     %esp, savedStack
        ljmp    $codeSelector16, $toReal16
backTo32:
        loadSegments $dataSelector32
        mov     savedStack, %esp
        mov     $realCall, %esi
        mov     callPointer, %edi
        mov     $callDoubleWords, %ecx
        cld
        rep movsl
        pop     %edi
        pop     %esi
        pop     %ebx
        pop     %ebp
        ret

        .bss
        .balign 16
        .skip   protectedStackBytes
protectedStackTop:

        .section .note.GNU-stack, "", @progbits
