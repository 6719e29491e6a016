// The failure path's own stack (run_failure_path, platform.hpp; failure_stack.cpp lays it
// out), by its two ends: the machine code that switches to it takes its top (machine.hpp),
// and the backtrace keeps to its bounds (backtrace.cpp).
#pragma once

// Hidden, so that their addresses are taken relative to the code.
extern "C" [[gnu::visibility("hidden")]] const unsigned char failure_stack[];
extern "C" [[gnu::visibility("hidden")]] const unsigned char failure_stack_top[];
