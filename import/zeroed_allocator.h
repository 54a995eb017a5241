#pragma once

// An allocator for vectors of types whose all-zero bytes are their empty value
// (the grid's cells with their statuses). Its memory comes zeroed, for large
// blocks as fresh pages from the system that nobody wrote yet (in 2 MiB pages
// where offered), and growing a vector constructs nothing: the new elements are
// those zero bytes.
// So growing the grid by 64000 rows costs no pass over 15 MB; each page is
// cleared by the system where it is first written, on whichever import thread
// writes it.
//
// This holds only while the bytes past a vector's size stay zero: a vector with
// this allocator must never shrink, and must be copy-assigned only through a
// fresh copy that is then moved in.

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "common/large_pages.h"

namespace korvel {

template <typename T>
class ZeroedAllocator {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;

    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(AllocateZeroed(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t count) noexcept { FreeZeroed(memory, count * sizeof(T)); }

    // A new element without a value is the zero bytes already there.
    template <typename U>
    void construct(U*) noexcept
    {
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

}  // namespace korvel
