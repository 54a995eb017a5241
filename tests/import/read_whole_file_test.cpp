#include "import/read_whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// A file large enough to be read in two halves: its content ends at the first
// NUL wherever that falls, next to the halves' border too, and its size is the
// whole file's.
TEST(ReadImportFile, ContentEndsAtTheFirstNulInEitherHalf)
{
    constexpr std::size_t kSize = (3 << 20) + 1;
    constexpr std::size_t kHalf = kSize / 2;
    const fs::path path = fs::path(::testing::TempDir()) / "read_whole_file_nul.txt";
    const std::optional<std::size_t> nuls[] = {std::nullopt, 0, 1, kHalf - 1, kHalf, kHalf + 1, kSize - 1};
    for (const std::optional<std::size_t> nul : nuls) {
        std::string bytes(kSize, 'a');
        for (std::size_t i = 0; i < kSize; i += 4099)
            bytes[i] = static_cast<char>('b' + i % 20);  // so that a misplaced half shows
        if (nul) {
            bytes[*nul] = '\0';
            if (*nul + 7 < kSize)
                bytes[*nul + 7] = '\0';  // a later NUL changes nothing
        }
        std::ofstream(path, std::ios::binary) << bytes;

        const ImportFileText text = ReadImportFile(path.string());
        const std::size_t expected = nul.value_or(kSize);
        EXPECT_EQ(text.length, expected) << nul.value_or(kSize);
        EXPECT_EQ(text.size, kSize);
        // Compared whole, not printed: megabytes of output would hide the case.
        EXPECT_TRUE(text.View() == std::string_view(bytes).substr(0, expected)) << nul.value_or(kSize);
    }
    fs::remove(path);
}

}  // namespace
}  // namespace korvel
