#pragma once

// An allocator for vectors of types whose all-zero bytes are their empty value
// (the grid's cells with their statuses). Its memory comes zeroed from calloc, which
// for large blocks takes fresh pages from the system without writing them, and
// growing a vector constructs nothing: the new elements are those zero bytes.
// So growing the grid by 64000 rows costs no pass over 15 MB; each page is
// cleared by the system where it is first written, on whichever import thread
// writes it.
//
// This holds only while the bytes past a vector's size stay zero: a vector with
// this allocator must never shrink, and must be copy-assigned only through a
// fresh copy that is then moved in.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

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
        void* memory = std::calloc(count, sizeof(T));
        if (memory == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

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
