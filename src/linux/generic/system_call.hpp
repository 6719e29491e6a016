// How x86-64 and arm64, like most Linux machines, return a system call's result: in one
// register, which holds either what the call returned or, on failure, the error code
// negated, from -4095 to -1. Their system_call() reads its register through this.
#pragma once

#include "system_call_result.hpp"

inline SystemCallResult negated_error_result(long returned) {
    constexpr long highest_error = 4095;
    if (returned < 0 && returned >= -highest_error) {
        return {0, static_cast<int>(-returned)};
    }
    return {returned, 0};
}
