// The one place that picks this machine's header: one small file per machine, which holds
// what the Linux half needs to know of the machine, under the same names in each:
//  - PRINT_TOKEN_ENTRY_POINT, the entry point, and PRINT_TOKEN_FAILURE_PATH_SWITCH, the
//    switch to the failure path's stack (start.cpp);
//  - system_call(), which makes a system call and reads its result as the machine returns
//    it, failed with a code or returned a value (system_call_result.hpp);
//  - install_stack_guard(), where the stack protector's guard lives;
//  - the kernel's SignalSet and SignalAction (write.cpp; the kernel's own <asm/signal.h>
//    numbers the signals);
//  - FrameRecord, frame_record_alignment and frame_pointer_offset, the frame records the
//    backtrace follows and where a frame pointer points in its record, and
//    frame_record_of(), which finds the record of a function's return address from its
//    frame address; or PRINT_TOKEN_NO_FRAME_CHAIN where the machine's code keeps no chain;
//    and PRINT_TOKEN_SIGNED_RETURN_ADDRESSES with unsigned_return_address() where its code
//    signs the return addresses that the records keep (arm64's pointer authentication).
// What most Linux machines share is written once, in generic/, which a machine's header
// includes where it has the same. The error codes and the signals' numbers are no
// machine header's: the kernel's own headers for the machine give them (error_texts.hpp,
// write.cpp).
#pragma once

#if defined(__x86_64__)
#include "x86_64/machine.hpp"
#elif defined(__aarch64__)
#include "aarch64/machine.hpp"
#elif defined(__riscv) && __riscv_xlen == 64
#include "riscv64/machine.hpp"
#elif defined(__mips__) && defined(__MIPSEL__)
#include "mips/machine.hpp"
#elif defined(__powerpc64__) && _CALL_ELF == 2
#include "ppc64le/machine.hpp"
#elif defined(__s390x__)
#include "s390x/machine.hpp"
#elif defined(__i386__)
#include "i386/machine.hpp"
#elif defined(__arm__)
#include "arm/machine.hpp"
#elif defined(__loongarch__) && __loongarch_grlen == 64
#include "loongarch64/machine.hpp"
#else
#error "print-token has no Linux start-up code for this machine"
#endif
