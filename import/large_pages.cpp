#include "import/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace korvel {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

std::shared_ptr<char[]> AllocateLargePages(std::size_t size)
{
    if (size < kLargePage)
        return std::shared_ptr<char[]>(new char[size]);
    const std::size_t rounded = (size + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (memory == nullptr)
        throw std::bad_alloc();
    AdviseLargePages(memory, rounded);
    return std::shared_ptr<char[]>(static_cast<char*>(memory), [](char* bytes) { std::free(bytes); });
}

void AdviseLargePages(const void* begin, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kLargePage - 1) / kLargePage * kLargePage;
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + size) / kLargePage * kLargePage;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // only advice: failure changes nothing
#else
    (void)begin;
    (void)size;
#endif
}

}  // namespace korvel
