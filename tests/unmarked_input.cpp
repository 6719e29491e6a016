// An input built without branch protection, whose link tests/branch_protection.sh expects
// to fail: the build leaves it out.
extern "C" [[noreturn]] void _start() { __builtin_trap(); }
