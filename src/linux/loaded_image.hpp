// The program's own image as the system loaded it, found without a system call: the
// linker defines __ehdr_start at the ELF header, which opens the image's first segment,
// with the program headers behind it.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

// The image's ELF class is the machine's word: 64-bit ELF on a 64-bit machine, 32-bit on a
// 32-bit one.
constexpr bool elf64 = sizeof(void*) == 8;
using ElfHeader = std::conditional_t<elf64, Elf64_Ehdr, Elf32_Ehdr>;
using ElfSegment = std::conditional_t<elf64, Elf64_Phdr, Elf32_Phdr>;

// Hidden, so that its address is taken relative to the code and needs no relocation.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern "C" [[gnu::visibility("hidden")]] const ElfHeader __ehdr_start;

struct LoadedImage {
    std::uintptr_t base; // what the addresses in the ELF file are offset by
    std::span<const ElfSegment> segments;
};

inline LoadedImage loaded_image() {
    const auto* const file_start = reinterpret_cast<const unsigned char*>(&__ehdr_start);
    const std::span<const ElfSegment> segments(
        reinterpret_cast<const ElfSegment*>(file_start + __ehdr_start.e_phoff),
        __ehdr_start.e_phnum);
    const auto header = reinterpret_cast<std::uintptr_t>(file_start);
    // The ELF header lies at the start of the segment that maps the file from offset 0: at
    // address 0 of a position-independent executable, so there the header is the base; in
    // an image at a fixed address, at that segment's own address, and the base is 0.
    const auto first =
        std::find_if(segments.begin(), segments.end(), [](const ElfSegment& segment) {
            return segment.p_type == PT_LOAD && segment.p_offset == 0;
        });
    return {header - (first != segments.end() ? first->p_vaddr : 0), segments};
}
