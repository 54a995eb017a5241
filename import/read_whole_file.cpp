#include "import/read_whole_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "common/helper_thread.h"
#include "import/import_source_file.h"
#include "common/large_pages.h"
#include "import/text_file_check.h"

namespace korvel {
namespace {

// The first buffer of a file read to its end, and the step in which bytes past
// a NUL are read only to be counted: a small file in one read, and a buffer
// small enough for the stack.
constexpr std::size_t kReadStep = 64 * 1024;

// Reads into `text` from `text.length` on until the end of the file or a NUL,
// growing the buffer (of `capacity` bytes) as needed.
// Returns true at a NUL.
bool ReadUntilEndOrNul(ImportSourceFile& file, ImportFileText& text, std::size_t& capacity)
{
    for (;;) {
        if (text.length == capacity) {
            const std::size_t grown = capacity < kReadStep ? kReadStep : capacity * 2;
            std::shared_ptr<char[]> bytes = AllocateLargePages(grown);
            std::memcpy(bytes.get(), text.bytes.get(), text.length);
            text.bytes = std::move(bytes);
            capacity = grown;
        }
        char* const from = text.bytes.get() + text.length;
        const std::size_t got = file.ReadSome(from, capacity - text.length);
        if (got == 0)
            return false;
        text.size += got;
        if (const void* nul = std::memchr(from, '\0', got); nul != nullptr) {
            text.length += static_cast<std::size_t>(static_cast<const char*>(nul) - from);
            return true;
        }
        text.length += got;
    }
}

// Bytes of [begin, begin + count) before the first NUL.
std::size_t BeforeNul(const char* begin, std::size_t count)
{
    const void* nul = std::memchr(begin, '\0', count);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : count;
}

// Below this size a second thread costs more than it saves.
constexpr std::size_t kSmallestSplitRead = 1 << 20;

// Reads the first `expected` bytes of a regular file in two halves on two
// threads, so that filling the buffer's fresh pages and copying into them
// take half the time; the file offset then stands where a plain read would
// continue. Returns true at a NUL.
bool ReadHalvesUntilNul(ImportSourceFile& file, ImportFileText& text, std::size_t expected)
{
    const std::size_t half = expected / 2;
    char* const bytes = text.bytes.get();
    std::size_t secondRead = 0;
    std::size_t secondContent = 0;
    std::exception_ptr secondFailure;
    std::size_t firstRead = 0;
    {
        const HelperThread helper([&] {
            try {
                secondRead = file.ReadAt(bytes + half, expected - half, half);
                secondContent = BeforeNul(bytes + half, secondRead);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        firstRead = file.ReadAt(bytes, half, 0);
    }
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    // A file that shrank meanwhile ends where its first half ends.
    const std::size_t read = firstRead < half ? firstRead : half + secondRead;
    text.size += read;
    text.length = BeforeNul(bytes, firstRead);
    if (text.length == half)
        text.length += secondContent;
    file.SeekTo(read);
    return text.length < read;
}

// Reads on from the NUL that ended the content to the end of the file: the
// bytes already in the buffer after it, then the rest, which only the first
// block and the count of unread lines keep.
void ReadPastNul(ImportSourceFile& file, ImportFileText& text)
{
    UnreadLineCounter counter;
    const std::size_t buffered = static_cast<std::size_t>(text.size);
    counter.Feed(text.bytes.get() + text.length + 1, buffered - text.length - 1);
    char rest[kReadStep];
    while (const std::size_t got = file.ReadSome(rest, sizeof rest)) {
        text.size += got;
        if (text.firstBlock.size() < kFirstBlockSize)
            text.firstBlock.append(rest, std::min(got, kFirstBlockSize - text.firstBlock.size()));
        counter.Feed(rest, got);
    }
    text.unread = counter.Unread();
}

}  // namespace

ImportFileText ReadImportFile(const std::string& path)
{
    ImportSourceFile file(path);

    ImportFileText text;
    // A regular file is read into a buffer of its size (one spare byte lets the
    // last read see the end), up to a bound that keeps a huge file whose content
    // a NUL ends early from asking for its whole size. Other files, and a file
    // that grew since it was measured, grow the buffer as they come.
    constexpr std::uint64_t kLargestFirstBuffer = std::uint64_t{1} << 30;
    std::size_t capacity =
        file.IsRegular() ? static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kLargestFirstBuffer)) + 1 : 0;
    text.bytes = AllocateLargePages(capacity);
    const bool split = file.IsRegular() && capacity > kSmallestSplitRead && std::thread::hardware_concurrency() > 1;
    bool nul = split && ReadHalvesUntilNul(file, text, capacity - 1);
    if (!nul)  // the whole file, or after the halves what a growing file added
        nul = ReadUntilEndOrNul(file, text, capacity);
    // Until the end is read, text.size counts the bytes in the buffer.
    text.firstBlock.assign(text.bytes.get(), std::min(static_cast<std::size_t>(text.size), kFirstBlockSize));
    if (nul)
        ReadPastNul(file, text);
    if (file.IsRegular())
        text.size = file.Size();
    return text;
}

}  // namespace korvel
