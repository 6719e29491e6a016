// What the code that Control Flow Guard instruments (-mguard=cf) calls at each indirect call,
// through a pointer of the image's: on x86 and arm64 a check of the target before the call,
// on x64 a dispatch, which checks the target and jumps to it. The exe's load configuration
// names the pointers (stack_guard.cpp), and the loader of a system that enforces Control
// Flow Guard (Windows 8.1 and later) points them at its own check, against the table of
// the image's valid targets, before the entry point runs. Until then, and on a system
// without it (Windows 7 and 8, Wine), their first targets, here, let every call through.
//
// The pointers are constants: in read-only data, which the loader alone makes writable to
// set them, so that no write of the program's could turn the checks off.
namespace {

// The target is in ecx (x86) or x15 (arm64); every other register is the caller's still.
void check_nothing() {}

#ifdef __x86_64__
// The target is in rax: the jump goes where the call would have gone.
[[gnu::naked]] void dispatch_unchecked() { asm("jmp *%rax"); }
#endif

} // namespace

extern "C" {

// The names that the compiler's instrumentation calls through.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern void (*const __guard_check_icall_fptr)();
void (*const __guard_check_icall_fptr)() = check_nothing;
#ifdef __x86_64__
extern void (*const __guard_dispatch_icall_fptr)();
void (*const __guard_dispatch_icall_fptr)() = dispatch_unchecked;
#endif
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

} // extern "C"
