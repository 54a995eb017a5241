#include "common/zeroed_mapping.h"

#include <sys/mman.h>

#include <cstdint>

namespace korvel {
namespace {

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// Asks for large pages for the whole such pages inside memory not touched yet.
void AdviseLargePages(const void* begin, std::size_t size, std::size_t largePage)
{
#if defined(MADV_HUGEPAGE)
    const auto first = RoundUp(reinterpret_cast<std::uintptr_t>(begin), largePage);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) / largePage * largePage;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // only advice: failure changes nothing
#else
    (void)begin;
    (void)size;
    (void)largePage;
#endif
}

}  // namespace

void* MapZeroed(std::size_t length, std::size_t alignment) noexcept
{
    if (length + alignment < length)
        return nullptr;
    // Map an alignment more than needed and give back what lies before the
    // first boundary and after the block.
    void* mapped = ::mmap(nullptr, length + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = RoundUp(start, alignment);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + length + alignment; end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    AdviseLargePages(reinterpret_cast<void*>(aligned), length, alignment);
    return reinterpret_cast<void*>(aligned);
}

void UnmapZeroed(void* memory, std::size_t length) noexcept
{
    ::munmap(memory, length);
}

}  // namespace korvel
