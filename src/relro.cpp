// Start-up work that the static musl build of the program does itself: musl's start-up
// code for a static PIE relocates the image but, unlike a dynamic loader, leaves its
// RELRO range (the pointers it has just relocated, the constructor list among them)
// writable. This makes that range read-only before main runs, as a dynamic loader would,
// so that a stray write through a bad pointer cannot redirect them.
#include "loaded_image.hpp"

#include <sys/auxv.h>
#include <sys/mman.h>

namespace {

[[gnu::constructor]] void protect_relocated_data() {
    const LoadedImage image = loaded_image();
    const std::uintptr_t page_mask = ~(static_cast<std::uintptr_t>(getauxval(AT_PAGESZ)) - 1);
    for (const ElfW(Phdr) & segment : image.segments) {
        if (segment.p_type != PT_GNU_RELRO) {
            continue;
        }
        // Whole pages only: the linker ends the range on a page boundary, and a page that
        // it shares with writable data has to stay writable.
        const std::uintptr_t start = (image.base + segment.p_vaddr) & page_mask;
        const std::uintptr_t end = (image.base + segment.p_vaddr + segment.p_memsz) & page_mask;
        // A refusal leaves the range writable and the run goes on: the protection guards
        // against faults the program does not have, and its output and exit statuses do
        // not depend on it.
        if (end > start) {
            // NOLINTNEXTLINE(performance-no-int-to-ptr): a page's address, aligned as a number
            static_cast<void>(mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ));
        }
    }
}

} // namespace
