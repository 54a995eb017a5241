#pragma once

#include <cstddef>
#include <memory>

namespace korvel {

// Memory for the import's large buffers (the file's content, the grid's cells),
// filled in 2 MiB pages where the system offers them: touching 25 MB in 4 KiB
// pages costs thousands of page faults, which on a virtual machine take longer
// than reading the file.

// `size` bytes, not initialised.
std::shared_ptr<char[]> AllocateLargePages(std::size_t size);

// Asks for 2 MiB pages for the whole such pages inside memory not touched yet.
void AdviseLargePages(const void* begin, std::size_t size);

}  // namespace korvel
