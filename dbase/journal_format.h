#pragma once

// The bytes of a table's journal on disk, written by the transaction
// (table_journal.h), read back by recovery (journal_recovery.h) and by the
// undo of a kept change (table_undo.h). Internal to the engine.
//
// All integers little-endian.
//
//   Header, written and synced before any file changes:
//     "KVJRNL02"
//     u64 id                 a number no other journal of the table carries
//     u32 file count
//     per file:  u16 name length, name (the file name, no folder)
//                u64 size at the start
//                i64 modification time at the start
//                u16 head length, the file's first head-length bytes at the
//                start (up to kHeadLength: the counts and pointers of its
//                header that another engine's append changes)
//     u32 CRC-32C of the header after the magic
//
//   Entries, one after another:
//     u8 kind, u32 file number, u64 offset, u32 length, length bytes,
//     u32 CRC-32C of the entry from its kind on.
//     'B'  the bytes a change overwrites, as they were at the start; a byte
//          has at most one.
//     'S'  a working copy of bytes to be written, put aside to bound the
//          writer's memory; recovery ignores it.
//     'A'  the bytes to be written over the file, each byte at most once,
//          in order of offset within each file.
//     'C'  the commit record, last; its bytes:
//            u32 number of entries before it
//            per file: u64 size before the bytes are written (the file as
//                      it was synced before the commit), u64 final size
//            four texts, each u16 length and bytes: keep-as, predecessor,
//            remove-kept, refresh-kept (see AfterCommit in kept_change.h)
//
// Every B and A entry lies inside its file's size at the start: a change
// past the end of a file is written to the file at once, before the commit,
// and needs no entry. A journal without a valid commit record changed no
// byte inside any file's size at the start.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/file_layer.h"

namespace korvel::dbase::journal {

inline constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '2'};
inline constexpr char kMagicVersion1[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '1'};
// The record count of a data file, the next free block of a memo file, the
// page count and free list of an index all lie in their first 64 bytes, and
// no record or memo does (a data file's header is at least 65 bytes long).
inline constexpr std::size_t kHeadLength = 64;
inline constexpr std::size_t kEntryHeadLength = 1 + 4 + 8 + 4;
// No entry the engine writes is longer; a longer one is a damaged journal.
inline constexpr std::uint32_t kLongestEntry = 1u << 20;

enum class EntryKind : char { Before = 'B', Spilled = 'S', After = 'A', Commit = 'C' };

// CRC-32 with zlib's polynomial (journals of the earlier format), and CRC-32C
// with Castagnoli's, which this format uses: the processor computes it where
// it can, eight bytes a step.
std::uint32_t Crc32(const char* data, std::size_t size, std::uint32_t crc = 0);
std::uint32_t Crc32c(const char* data, std::size_t size, std::uint32_t crc = 0);

struct FileAtStart {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modificationTime = 0;
    std::string head;  // the first bytes, up to kHeadLength
};

struct Header {
    std::uint64_t id = 0;
    std::vector<FileAtStart> files;
};

std::string EncodeHeader(const Header& header);

// What a change asks for once its bytes are in the files (kept_change.h says
// what each does). Paths are relative to the table's folder, '/' between parts.
struct AfterCommit {
    std::string keepAs;
    std::string predecessor;
    std::string removeKept;
    std::string refreshKept;
};

struct FileSizes {
    std::uint64_t beforeApply = 0;
    std::uint64_t final = 0;
};

struct CommitRecord {
    std::uint32_t entriesBefore = 0;
    std::vector<FileSizes> sizes;  // one per file of the header
    AfterCommit after;
};

// One entry as it stands in the journal file: its bytes lie at `at`.
struct EntryRef {
    EntryKind kind = EntryKind::Before;
    std::uint32_t file = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint64_t at = 0;
};

// Appends one entry to `out`.
void AppendEntry(std::string& out, EntryKind kind, std::uint32_t file, std::uint64_t offset, std::string_view bytes);
std::string EncodeCommit(const CommitRecord& record);

// A journal read back: its header, its intact entries and, when the change
// committed, its commit record. `problem` says why reading stopped early
// (a torn or damaged entry), for messages.
struct Contents {
    Header header;
    std::uint64_t entriesStart = 0;
    std::vector<EntryRef> entries;  // B, S and A entries, in order
    std::optional<CommitRecord> commit;
    std::string problem;
};

// Reads the header; empty when it is incomplete or torn (no file changed
// under such a journal). Throws korvel::Error naming `displayName` when the
// header is whole but cannot be a journal's (a file count or name length that
// does not fit).
std::optional<Header> ReadHeader(File& journal, const std::string& displayName);

// Reads the header and every intact entry. An entry that lies outside its
// file's size at the start, names a file the header does not list, or is
// longer than kLongestEntry ends the reading with `problem` set, as a torn one
// does; a commit record is taken only when it follows every entry it counts.
std::optional<Contents> ReadContents(File& journal, const std::string& displayName);

// Reads a file's bytes through a window, so that reads that follow one
// another (a journal's entries, regions in order of offset) cost one read of
// the file per window. Only bytes the file held when they were read are kept,
// so a file that grows at its end meanwhile is read right.
class WindowReader {
public:
    static constexpr std::size_t kWindow = 1u << 20;
    explicit WindowReader(File& file) : file_(&file) {}

    // The bytes at [offset, offset + size), fewer at the end of the file;
    // valid until the next call.
    std::string_view Read(std::uint64_t offset, std::size_t size);

private:
    File* file_;
    std::string window_;
    std::uint64_t start_ = 0;
};

// The bytes of one entry; throws when the journal holds fewer.
std::string_view ReadEntryBytes(WindowReader& journal, const EntryRef& entry);

// A path of AfterCommit is safe when it is relative, has no "." or ".." part,
// and its parts hold no separator or drive: it can only name a place under
// the table's folder.
bool IsSafeRelativePath(std::string_view path);

}  // namespace korvel::dbase::journal
