#pragma once

#include <cstddef>

namespace korvel {

// Fresh memory straight from the system, which is zero and cleared only where
// it is first written; the one part of the large buffers that differs by
// system.

// `length` bytes (a whole number of 4 KiB pages) starting on an `alignment`
// boundary, asking for large pages for them where the system offers it;
// null when the system has no room.
void* MapZeroed(std::size_t length, std::size_t alignment) noexcept;

// Gives back what MapZeroed gave, with the same length.
void UnmapZeroed(void* memory, std::size_t length) noexcept;

}  // namespace korvel
