#include "common/zeroed_mapping.h"

#include <windows.h>

#include <cstdint>

namespace korvel {
namespace {

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// A reservation cannot be given back in part: reserve an alignment more than
// needed to learn where an aligned block fits, give it all back and take the
// aligned block there. Another thread may take that place meanwhile, so try a
// few times, then take any place.
void* CommitAligned(std::size_t length, std::size_t alignment)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        void* probe = VirtualAlloc(nullptr, length + alignment, MEM_RESERVE, PAGE_NOACCESS);
        if (probe == nullptr)
            return nullptr;
        const std::uintptr_t aligned = RoundUp(reinterpret_cast<std::uintptr_t>(probe), alignment);
        VirtualFree(probe, 0, MEM_RELEASE);
        if (void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
            return block;
    }
    return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

}  // namespace

void* MapZeroed(std::size_t length, std::size_t alignment) noexcept
{
    if (length + alignment < length)
        return nullptr;
    // Large pages need the right to lock memory, which a user seldom has;
    // without it the request fails at once and ordinary pages serve.
    if (const SIZE_T largePage = GetLargePageMinimum(); largePage != 0 && largePage <= alignment && length % largePage == 0) {
        if (void* block = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE))
            return block;
    }
    return CommitAligned(length, alignment);
}

void UnmapZeroed(void* memory, std::size_t length) noexcept
{
    (void)length;
    VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace korvel
