// What a system call returned, as the machine's system_call() (machine.hpp) reads it from
// the registers the kernel left: machines say a failure in different ways (a negated code
// in the one result register, or a positive code beside a flag), and the rest of the Linux
// half reads only this.
#pragma once

struct SystemCallResult {
    long value; // what the call returned, where it did not fail
    int error;  // the kernel's error code where it failed, 0 where it did not
};
