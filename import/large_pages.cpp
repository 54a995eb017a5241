#include "import/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace korvel {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// Asks for 2 MiB pages for the whole such pages inside memory not touched yet.
void AdviseLargePages(const void* begin, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    const auto first = RoundUp(reinterpret_cast<std::uintptr_t>(begin), kLargePage);
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) / kLargePage * kLargePage;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // only advice: failure changes nothing
#else
    (void)begin;
    (void)size;
#endif
}

}  // namespace

std::shared_ptr<char[]> AllocateLargePages(std::size_t size)
{
    if (size < kLargePage)
        return std::shared_ptr<char[]>(new char[size]);
    // Whole large pages: the last one partly filled is still one fault, not hundreds.
    const std::size_t rounded = RoundUp(size, kLargePage);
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
    // Fresh mappings are zero. Map a large page more than needed and give back
    // what lies before the first 2 MiB boundary and after the block.
    const std::size_t length = RoundUp(size, kPage);
    if (length < size || length + kLargePage < length)
        throw std::bad_alloc();
    void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = RoundUp(start, kLargePage);
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + length + kLargePage; end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    AdviseLargePages(reinterpret_cast<void*>(aligned), length);
    return reinterpret_cast<void*>(aligned);
}

void FreeZeroed(void* memory, std::size_t size) noexcept
{
    if (size < kLargePage)
        std::free(memory);
    else if (memory != nullptr)
        ::munmap(memory, RoundUp(size, kPage));
}

}  // namespace korvel
