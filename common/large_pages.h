#pragma once

#include <cstddef>
#include <memory>

namespace korvel {

// Memory for large buffers (the import file's content, the grid's cells, a dry
// run's copies of what the merge writes), filled in 2 MiB pages where the
// system offers them: touching 25 MB in 4 KiB pages costs thousands of page
// faults, which on a virtual machine take longer than reading the file.

// `size` bytes for the caller to fill; from 2 MiB on, placed as AllocateZeroed places them.
std::shared_ptr<char[]> AllocateLargePages(std::size_t size);

// `size` bytes of zeros, which the system clears only where they are first
// written. From 2 MiB on they start on a 2 MiB boundary, so that every whole
// 2 MiB of them may be one page. Freed with FreeZeroed and the same size.
void* AllocateZeroed(std::size_t size);
void FreeZeroed(void* memory, std::size_t size) noexcept;

}  // namespace korvel
