// Where the Windows half keeps the static storage that only the failure path uses
// (FAILURE_PATH_STORAGE, which the shared code and each platform half use alike; the Linux
// half's file of this name gives its reason for a section of its own).
#pragma once

// The exe keeps it with the rest of its zero-filled data, in .bss.
#define FAILURE_PATH_STORAGE
