/*
 * Hands out large buffers. Requests under 2 MiB come from the ordinary heap, and larger ones come
 * from MapZeroed, aligned to 2 MiB. AllocateLargePages rounds a large request up to whole 2 MiB
 * pages. Its deleter captures that rounded size and frees through FreeZeroed. FreeZeroed picks
 * between the heap and unmapping by the size alone, so it must get the size the memory was
 * allocated with.
 */
#include "common/large_pages.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "common/zeroed_mapping.h"

namespace korvel {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit)
{
    // Example: RoundUp(5000, 4096) is (5000 + 4095) / 4096 * 4096 = 8192. Near the top of the
    // range the sum wraps to a small result, which the callers test for.
    return (value + unit - 1) / unit * unit;
}

}  // namespace

std::shared_ptr<char[]> AllocateLargePages(std::size_t size)
{
    if (size < kLargePage)
        return std::shared_ptr<char[]>(new char[size]);
    // Whole large pages: the last one partly filled is still one fault, not hundreds.
    const std::size_t rounded = RoundUp(size, kLargePage);
    // A result below `size` means the rounding wrapped.
    if (rounded < size)
        throw std::bad_alloc();
    return std::shared_ptr<char[]>(static_cast<char*>(AllocateZeroed(rounded)),
                                   [rounded](char* bytes) { FreeZeroed(bytes, rounded); });
}

void* AllocateZeroed(std::size_t size)
{
    if (size < kLargePage) {
        void* memory = std::calloc(size, 1);
        if (memory == nullptr)
            throw std::bad_alloc();
        return memory;
    }
    const std::size_t length = RoundUp(size, kPage);
    // MapZeroed maps an alignment beyond `length`, so that sum must not wrap either.
    if (length < size || length + kLargePage < length)
        throw std::bad_alloc();
    void* mapped = MapZeroed(length, kLargePage);
    if (mapped == nullptr)
        throw std::bad_alloc();
    return mapped;
}

void FreeZeroed(void* memory, std::size_t size) noexcept
{
    if (size < kLargePage)
        std::free(memory);
    else if (memory != nullptr)
        UnmapZeroed(memory, RoundUp(size, kPage));
}

}  // namespace korvel
