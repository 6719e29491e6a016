// Where the Linux half keeps the static storage that only the failure path uses
// (FAILURE_PATH_STORAGE, which the shared code and each platform half use alike; the
// Windows half's file of this name says where the exe keeps it).
#pragma once

// Marks the static storage that only the failure path uses: its buffers are there rather
// than on the stack, so that the path runs wherever the success path runs. Zero-filled and
// never touched on the success path, they cost it nothing, as long as the zero-filled data
// that every run touches (where the start-up records the environment, the stack guard)
// does not share their pages: they go in a section that failure-path.ld places after all
// the rest, with the failure path's own stack (failure_stack.cpp). (GCC gives a named
// section no file space only under a name it knows for zero-filled data; .bss.* is the
// default linker script's, so .sbss.*, which neither the x86-64 nor the arm64 script uses.)
#define FAILURE_PATH_SECTION ".sbss.failure_path"
#define FAILURE_PATH_STORAGE [[gnu::section(FAILURE_PATH_SECTION)]]
