// A function that a machine header writes in assembly, its entry point or its switch to
// the failure path's stack: in the code section, global but hidden (it is the program's
// own), typed and sized as the compiler's functions are, so that the linker, a debugger and
// the table of function names take it as they take those. LINES are its labels and
// instructions, strings that each end in a line feed. (%function, the spelling that every
// machine's assembler takes: on Arm "@" begins a comment.)
#pragma once

#define PRINT_TOKEN_ASSEMBLY_FUNCTION(name, lines)                                             \
    asm(".pushsection .text\n"                                                                 \
        ".global " #name "\n"                                                                  \
        ".hidden " #name "\n"                                                                  \
        ".type " #name ", %function\n" #name ":\n" lines ".size " #name ", . - " #name "\n"    \
        ".popsection\n")
