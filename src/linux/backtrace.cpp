// The Linux half's backtrace: it follows the chain of frame records (machine.hpp) on the
// failure path's stack and the process's, and names each frame from the table of names in
// the image itself, so that it opens and reads no file. A machine whose code keeps no such
// chain has no frame to give, and the report says so.
#include "machine.hpp"
#include "platform.hpp"

#ifdef PRINT_TOKEN_NO_FRAME_CHAIN

std::span<const Frame> capture_backtrace() { return {}; }

#else

#include "failure_path_storage.hpp"
#include "failure_stack.hpp"
#include "function_names.hpp"
#include "loaded_image.hpp"
#include "process.hpp"

#include <elf.h>

#include <algorithm>
#include <cstdint>

namespace {

// What the backtrace keeps, in static storage with the failure path's other buffers, off the
// small stack that the path runs on, and the process reports once, from its one thread.
// (constinit: all zeros, with no initialiser to run.)
constexpr std::size_t max_frames = 64;
FAILURE_PATH_STORAGE constinit Frame frames[max_frames]{};

// Whether `address` lies in one of the image's executable segments.
bool holds_code(const LoadedImage& image, std::uintptr_t address) {
    return std::any_of(image.segments.begin(), image.segments.end(),
                       [&image, address](const ElfSegment& segment) {
                           const std::uintptr_t start = image.base + segment.p_vaddr;
                           return segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 &&
                                  address >= start && address - start < segment.p_memsz;
                       });
}

// The frame record of the frame whose frame pointer is `frame_pointer`: where the frame
// pointer points in its record is the machine's (machine.hpp). None for the null frame
// pointer that ends the chain.
const FrameRecord* record_at(const void* frame_pointer) {
    // NOLINTBEGIN(performance-no-int-to-ptr): a frame pointer, read from the stack
    return frame_pointer == nullptr
               ? nullptr
               : reinterpret_cast<const FrameRecord*>(
                     reinterpret_cast<std::uintptr_t>(frame_pointer) - frame_pointer_offset);
    // NOLINTEND(performance-no-int-to-ptr)
}

// The return address that `frame` holds, as an address in the code: where the machine's
// code signs what it saves (machine.hpp), without the signature.
std::uintptr_t return_address_of(const FrameRecord* frame) {
#ifdef PRINT_TOKEN_SIGNED_RETURN_ADDRESSES
    return unsigned_return_address(frame->return_address);
#else
    return frame->return_address;
#endif
}

} // namespace

std::span<const Frame> capture_backtrace() {
    // The path the program was started by, which the kernel keeps at the top of the main
    // thread's stack, above every frame: the module's name without a copy, and the bound
    // of the walk.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the kernel gives the address as a number
    const auto* const started_as = reinterpret_cast<const char*>(auxiliary_value(AT_EXECFN));
    std::string_view executable = started_as != nullptr ? started_as : "?";
    executable.remove_prefix(executable.find_last_of('/') + 1); // none found: npos + 1 == 0
    const auto stack_top = reinterpret_cast<std::uintptr_t>(started_as);

    const auto failure_bottom = reinterpret_cast<std::uintptr_t>(failure_stack);
    const auto failure_top = reinterpret_cast<std::uintptr_t>(failure_stack_top);
    const auto on_failure_stack = [failure_bottom, failure_top](std::uintptr_t record) {
        return record >= failure_bottom && record < failure_top;
    };

    const LoadedImage image = loaded_image();
    std::size_t count = 0;
    // The record of this function's return address, the first frame: where the machine
    // finds it from its frame address (machine.hpp), and where its frame pointer points.
    const FrameRecord* frame = record_at(frame_record_of(__builtin_frame_address(0)));
    while (count < max_frames) {
        // The chain ends where the start-up code began it, with a null frame pointer; in a
        // build on the C library, where its start-up code called main, which keeps no frame
        // records and whose frame register may hold anything. So a record is followed only
        // while it lies above the last, on the same stack, aligned as records are, wholly
        // below that stack's top, and returns into the program's code. The chain leaves
        // the failure path's stack once, for the process's, where the path's first record
        // links to the frame that switched to it: that one record may lie anywhere on the
        // process's stack below its top.
        const std::uintptr_t return_address = return_address_of(frame);
        if (!holds_code(image, return_address)) {
            break;
        }
        const std::uintptr_t offset = return_address - image.base;
        // A return address follows the call: the byte before it is in the calling function,
        // even when the call was that function's last instruction.
        frames[count++] = {executable, offset, function_name(offset - 1)};
        const FrameRecord* const caller_record = record_at(frame->caller);
        const auto here = reinterpret_cast<std::uintptr_t>(frame);
        const auto caller = reinterpret_cast<std::uintptr_t>(caller_record);
        const bool leaves_failure_stack = on_failure_stack(here) && !on_failure_stack(caller);
        const bool stays = on_failure_stack(here) == on_failure_stack(caller) && caller > here;
        const std::uintptr_t top = on_failure_stack(caller) ? failure_top : stack_top;
        if (!(stays || leaves_failure_stack) || caller % frame_record_alignment != 0 ||
            (top != 0 && caller > top - sizeof(FrameRecord))) {
            break;
        }
        frame = caller_record;
    }
    return {frames, count};
}

#endif
