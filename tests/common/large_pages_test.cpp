/*
 * Tests the two allocators. AllocateZeroed must give zeroed, writable memory that is freed with
 * FreeZeroed using the same size. Blocks of 2 MiB or more must start on a 2 MiB boundary.
 * AllocateLargePages must give a shared_ptr holding at least the requested size.
 */
#include "common/large_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace korvel {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(AllocateZeroed, GivesZerosThatCanBeWrittenToTheirEndAndLargeBlocksOnA2MiBBoundary)
{
    // The sizes sit on both sides of 2 MiB, plus one small size and one uneven large size. Writing
    // the first and last byte checks that the whole range is usable.
    for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 123}) {
        SCOPED_TRACE(size);
        auto* bytes = static_cast<unsigned char*>(AllocateZeroed(size));
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; }));
        // Alignment is required only from 2 MiB up. Smaller blocks may start anywhere.
        if (size >= 2 * kMiB)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % (2 * kMiB), 0u);
        bytes[0] = 1;
        bytes[size - 1] = 1;
        FreeZeroed(bytes, size);
    }
}

TEST(AllocateLargePages, GivesRoomForTheWholeSize)
{
    for (const std::size_t size : {std::size_t{1}, 2 * kMiB, 3 * kMiB + 7}) {
        SCOPED_TRACE(size);
        // The shared_ptr<char[]> releases the block when each pass of the loop ends.
        const std::shared_ptr<char[]> bytes = AllocateLargePages(size);
        bytes[0] = 'a';
        bytes[size - 1] = 'z';
        EXPECT_EQ(bytes[size - 1], 'z');
    }
}

}  // namespace
}  // namespace korvel
