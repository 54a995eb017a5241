/*
 * Brings a table's files back to a consistent state after an interrupted change, guided by its
 * journal. RecoverJournal reads the journal and picks one path. An earlier-format journal has its
 * original bytes written back in place and is removed. A journal with a torn header is removed
 * outright. An uncommitted one has its files cut back to their sizes at the start. A committed one
 * has its A entries written over the files, which are then cut to their final sizes before
 * RunAfterCommit runs. Before cutting back or finishing, ChangedBeforeCommit or ChangedAfterCommit
 * checks that no other program touched the files since; if one did, the journal is renamed aside
 * and JournalRefused is thrown. DescribePendingJournal makes the same choice as text, changing
 * nothing.
 */
#include "dbase/journal_recovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "common/error.h"
#include "dbase/bytes.h"
#include "dbase/dbf_layout.h"
#include "dbase/kept_change.h"
#include "dbase/table_journal.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

using journal::Contents;
using journal::EntryKind;
using journal::EntryRef;

// Held A entries of one file less than this far apart go out as one write,
// with the file's own bytes between them read back first.
constexpr std::uint64_t kJoinGap = 4096;
// Caps the span of a joined run, from its first entry's offset to its last entry's end, at 1 MiB.
// The first entry of a run is always taken whatever its length, so this never splits an entry.
constexpr std::uint64_t kLargestJoinedWrite = 1u << 20;

// The table's file that a journal names: the name of one of `tableFiles`, in
// any letter case. The path comes from the table, never from the journal.
const std::filesystem::path* TableFileNamed(const std::vector<std::filesystem::path>& tableFiles,
                                            const std::string& name)
{
    // The first case-insensitive match wins. A journal name therefore resolves only to a path the
    // caller listed.
    for (const std::filesystem::path& path : tableFiles)
        if (SameNameIgnoringCase(path.filename().string(), name))
            return &path;
    // No match; MatchFiles turns this into a refusal.
    return nullptr;
}

// The table's files in the order the journal names them; throws when one is
// not the table's or is named twice.
std::vector<std::filesystem::path> MatchFiles(const std::vector<std::string>& names,
                                              const std::vector<std::filesystem::path>& tableFiles,
                                              const std::string& refusal)
{
    // Kept in the journal's order, so paths[i] lines up with header.files[i] and with the file
    // numbers of the entries.
    std::vector<std::filesystem::path> paths;
    for (const std::string& name : names) {
        const std::filesystem::path* path = TableFileNamed(tableFiles, name);
        if (path == nullptr)
            throw JournalRefused(refusal + "it names the file '" + name + "', which is not one of the table's files");
        // Compares resolved paths. Two journal names that differ only in letter case land on the
        // same path and are refused as a duplicate.
        if (std::find(paths.begin(), paths.end(), *path) != paths.end())
            throw JournalRefused(refusal + "it names the file " + name + " twice");
        paths.push_back(*path);
    }
    return paths;
}

// Sixteen lowercase hex digits, zero-padded; for example, 255 gives "00000000000000ff". The
// buffer's 17th byte holds snprintf's terminator.
std::string Hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Renames the journal out of the way of later opens; returns its new path.
std::filesystem::path SetAside(FileLayer& files, const std::filesystem::path& journalPath, std::uint64_t id)
{
    // For a journal "t.jnl" with id 255, this is "t.jnl-00000000000000ff.aside". When that name is
    // taken, "-2", "-3" and so on are inserted before ".aside" until a missing name is found, so
    // no earlier aside is overwritten.
    std::filesystem::path aside = journalPath.string() + "-" + Hex(id) + ".aside";
    for (int n = 2; files.KindOf(aside) != PathKind::Missing; ++n)
        aside = journalPath.string() + "-" + Hex(id) + "-" + std::to_string(n) + ".aside";
    files.Rename(journalPath, aside);
    // Syncs the folder so the rename survives a crash, and the next open no longer finds the
    // journal.
    files.SyncFolder(journalPath.parent_path());
    return aside;
}

std::string ReadBytes(File& file, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    // Near the file's end the result is shorter than `size`; callers treat a short result as a
    // mismatch.
    bytes.resize(file.ReadAt(offset, bytes.data(), size));
    return bytes;
}

// Why the files are no longer as a change that never committed left them, or empty.
std::optional<std::string> ChangedBeforeCommit(FileLayer& files, const Contents& contents,
                                               const std::vector<std::filesystem::path>& paths)
{
    // Without a commit no byte inside a file's start size changed, so each file must still be at
    // least that long with its head unchanged. Growth past the start size is allowed, because
    // cutting back removes it.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const journal::FileAtStart& start = contents.header.files[i];
        const std::string name = paths[i].filename().string();
        if (files.KindOf(paths[i]) != PathKind::File)
            return "the file " + name + " is missing";
        std::unique_ptr<File> file = files.Open(paths[i], OpenMode::ReadOnly);
        if (file->Size() < start.size)
            return "the file " + name + " holds " + std::to_string(file->Size()) + " bytes, fewer than the " +
                   std::to_string(start.size) + " it held when the change began";
        // An append by another engine rewrites the counts in the head, so this comparison catches
        // it even when the file only grew.
        if (ReadBytes(*file, 0, start.head.size()) != start.head)
            return "the header of " + name + " is no longer what it was when the change began";
    }
    return std::nullopt;
}

// The B entries of each file by offset (they never overlap).
std::vector<std::map<std::uint64_t, EntryRef>> BeforeImages(const Contents& contents)
{
    // Indexed by file number; ReadContents has already ended the reading at any entry naming a
    // file the header does not list.
    std::vector<std::map<std::uint64_t, EntryRef>> before(contents.header.files.size());
    for (const EntryRef& entry : contents.entries)
        if (entry.kind == EntryKind::Before)
            before[entry.file].emplace(entry.offset, entry);
    return before;
}

// The byte at `offset` as a B entry keeps it, or empty when none does.
std::optional<char> BeforeByte(File& journal, const std::map<std::uint64_t, EntryRef>& before, std::uint64_t offset)
{
    // Finds the first B entry starting after `offset`. Because B entries never overlap, only the
    // entry just before it can hold the byte.
    auto it = before.upper_bound(offset);
    if (it == before.begin())
        return std::nullopt;
    --it;
    // Example: for a B entry at 100 with length 10, offset 105 reads journal byte at+5, while
    // offset 110 falls outside and gives empty.
    if (offset >= it->first + it->second.length)
        return std::nullopt;
    char byte = 0;
    journal.ReadAt(it->second.at + (offset - it->first), &byte, 1);
    return byte;
}

// Why the files are no longer as a committed change left them midway through
// its final step, or empty.
std::optional<std::string> ChangedAfterCommit(FileLayer& files, File& journal, const Contents& contents,
                                              const std::vector<std::filesystem::path>& paths)
{
    // Mid-way through the final step, each file may be untouched, partly written or fully written.
    // Each byte is therefore checked for either its old value or its new one.
    const auto before = BeforeImages(contents);
    std::vector<std::unique_ptr<File>> opened;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string name = paths[i].filename().string();
        if (files.KindOf(paths[i]) != PathKind::File)
            return "the file " + name + " is missing";
        opened.push_back(files.Open(paths[i], OpenMode::ReadOnly));
        const std::uint64_t size = opened.back()->Size();
        const journal::FileSizes& sizes = contents.commit->sizes[i];
        // Before truncation a file holds its size before the bytes were written; after truncation
        // it holds its final size. Any other size means another writer.
        if (size != sizes.beforeApply && size != sizes.final)
            return "the file " + name + " holds " + std::to_string(size) + " bytes, neither the " +
                   std::to_string(sizes.beforeApply) + " nor the " + std::to_string(sizes.final) +
                   " the change leaves there";
    }
    // Every byte the change writes holds its old or its new value.
    journal::WindowReader reader(journal);
    // Marks the head bytes that some A entry covers. Only those may differ from the head recorded
    // at the start.
    std::vector<std::vector<bool>> headWritten(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        headWritten[i].assign(contents.header.files[i].head.size(), false);
    for (const EntryRef& entry : contents.entries) {
        if (entry.kind != EntryKind::After)
            continue;
        // Copied, because the view from ReadEntryBytes lasts only until the reader's next call.
        const std::string after(journal::ReadEntryBytes(reader, entry));
        const std::string now = ReadBytes(*opened[entry.file], entry.offset, after.size());
        for (std::size_t k = 0; k < after.size(); ++k) {
            const std::uint64_t offset = entry.offset + k;
            if (offset < headWritten[entry.file].size())
                headWritten[entry.file][offset] = true;
            // The byte already holds its new value; this is the usual case once the write got this
            // far.
            if (k < now.size() && now[k] == after[k])
                continue;
            const std::optional<char> old = BeforeByte(journal, before[entry.file], offset);
            // Otherwise the byte must still hold its old value. A byte past the file's end, or a
            // byte no B entry keeps, cannot be shown unchanged and is reported.
            if (k >= now.size() || !old || now[k] != *old)
                return "byte " + std::to_string(offset) + " of " + paths[entry.file].filename().string() +
                       " holds neither what it held before the change nor what the change writes there";
        }
    }
    // The rest of each header is as it was.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Head bytes that no A entry writes must match the start exactly, written or not.
        const std::string& head = contents.header.files[i].head;
        const std::string now = ReadBytes(*opened[i], 0, head.size());
        for (std::size_t k = 0; k < head.size(); ++k)
            if (!headWritten[i][k] && (k >= now.size() || now[k] != head[k]))
                return "the header of " + paths[i].filename().string() +
                       " is no longer what it was when the change began";
    }
    return std::nullopt;
}

// Cuts each file back to its size at the start and gives it back its time.
void CutBack(FileLayer& files, const Contents& contents, const std::vector<std::filesystem::path>& paths)
{
    // An uncommitted change wrote inside the start size only through a journal that never took
    // effect there. Truncating to the start size is therefore the whole undo.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::unique_ptr<File> file = files.Open(paths[i], OpenMode::ReadWrite);
        const journal::FileAtStart& start = contents.header.files[i];
        if (file->Size() != start.size)
            file->Truncate(start.size);
        // The time is set after the truncation and the sync, so that neither of them replaces the
        // restored modification time.
        file->Sync();
        file->SetModificationTime(start.modificationTime);
    }
}

// Names the table by its first file's path for messages, or says "the table" when no file is
// given.
std::string TableName(const std::vector<std::filesystem::path>& tableFiles)
{
    return tableFiles.empty() ? std::string("the table") : "the table " + tableFiles.front().string();
}

// ---- Journals of the earlier format: original bytes only, written in place as the change went.

struct Version1Name {
    // The file name as the old journal stored it, and the file's size when the changes began.
    std::string name;
    std::uint64_t originalSize = 0;
};

// `at` is where the entry's bytes begin in the journal, just after its 16-byte head.
struct Version1Entry {
    std::uint32_t file = 0;
    std::uint64_t offset = 0;
    std::uint64_t at = 0;
    std::uint32_t length = 0;
};

// Little-endian: the low half is at p and the high half at p+4.
std::uint64_t ReadU64At(const char* p) { return ReadU32(p) | std::uint64_t{ReadU32(p + 4)} << 32; }

// Layout: magic, u32 count, then per file a u64 size, a u16 name length and the name, then a zlib
// CRC-32 of everything after the magic. Only the first 4096 bytes are read, so a longer header
// counts as incomplete. Returns the files and the offset of the first entry.
std::optional<std::pair<std::vector<Version1Name>, std::uint64_t>> ReadVersion1Header(File& journal)
{
    std::string head(4096, '\0');
    head.resize(journal.ReadAt(0, head.data(), head.size()));
    if (head.size() < 12 || std::memcmp(head.data(), journal::kMagicVersion1, 8) != 0)
        return std::nullopt;
    std::uint32_t count = ReadU32(head.data() + 8);
    std::vector<Version1Name> files;
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Makes sure the size and the name length fit before they are read; a short read means a
        // torn header, reported as empty.
        if (at + 10 > head.size())
            return std::nullopt;
        Version1Name entry;
        entry.originalSize = ReadU64At(head.data() + at);
        std::uint16_t length = ReadU16(head.data() + at + 8);
        at += 10;
        if (at + length > head.size())
            return std::nullopt;
        entry.name.assign(head.data() + at, length);
        at += length;
        files.push_back(std::move(entry));
    }
    // The CRC must fit and must match; otherwise the header is treated as torn.
    if (at + 4 > head.size() || journal::Crc32(head.data() + 8, at - 8) != ReadU32(head.data() + at))
        return std::nullopt;
    return std::make_pair(std::move(files), std::uint64_t{at + 4});
}

// Each entry has a u32 file, a u64 offset and a u32 length, then the bytes, then a CRC-32 of its
// head and bytes. Reading stops at the first entry that is cut short or fails its CRC, and every
// entry after it is ignored.
std::vector<Version1Entry> ReadVersion1Entries(File& journal, std::uint64_t at)
{
    constexpr std::size_t kHead = 16;
    std::vector<Version1Entry> entries;
    std::uint64_t size = journal.Size();
    std::string entry;
    // Goes on only while at least an entry head and a CRC still fit in the journal.
    while (at + kHead + 4 <= size) {
        char head[kHead];
        journal.ReadAt(at, head, sizeof head);
        std::uint32_t length = ReadU32(head + 12);
        if (at + kHead + length + 4 > size)
            break;
        entry.assign(head, sizeof head);
        entry.resize(kHead + length + 4);
        journal.ReadAt(at + kHead, entry.data() + kHead, length + 4);
        if (journal::Crc32(entry.data(), kHead + length) != ReadU32(entry.data() + kHead + length))
            break;
        // The recorded position is that of the bytes, after the 16-byte head.
        entries.push_back({ReadU32(head), ReadU64At(head + 4), at + kHead, length});
        at += kHead + length + 4;
    }
    return entries;
}

// Byte ranges [start, end) of one file, kept merged.
using Ranges = std::map<std::uint64_t, std::uint64_t>;

// Keeps the map's ranges disjoint, merging touching ones as well as overlapping ones. Example:
// {0:5, 10:12} plus [4,10) first absorbs 0:5, because 5 >= 4, and then 10:12, because 10 <= 10,
// leaving {0:12}.
void AddRange(Ranges& ranges, std::uint64_t start, std::uint64_t end)
{
    auto it = ranges.upper_bound(start);
    if (it != ranges.begin() && std::prev(it)->second >= start) {
        --it;
        start = it->first;
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    while (it != ranges.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ranges.erase(it);
    }
    ranges.emplace(start, end);
}

// Since ranges are merged, a covered span must lie inside the single range that starts at or
// before `start`.
bool Covers(const Ranges& ranges, std::uint64_t start, std::uint64_t end)
{
    auto it = ranges.upper_bound(start);
    if (it == ranges.begin())
        return start >= end;
    --it;
    return it->first <= start && it->second >= end;
}

// Throws unless every entry lies inside its file's size at the start and
// every file is at least that long once the entries are put back.
void CheckVersion1Fits(const std::vector<Version1Name>& names, const std::vector<std::filesystem::path>& paths,
                       const std::vector<Version1Entry>& entries, const std::vector<std::uint64_t>& sizes,
                       const std::string& refusal)
{
    // The spans of each file that the entries would put back, merged, so the check at the end can
    // ask whether they cover a missing tail.
    std::vector<Ranges> restored(names.size());
    for (const Version1Entry& entry : entries) {
        if (entry.file >= names.size())
            throw JournalRefused(refusal + "an entry names file number " + std::to_string(entry.file) + " of " +
                                 std::to_string(names.size()));
        std::uint64_t original = names[entry.file].originalSize;
        // Written this way so that offset plus length cannot overflow. For example, with original
        // 100, offset 90 and length 20, 20 exceeds 10 and the entry is refused.
        if (entry.offset > original || entry.length > original - entry.offset)
            throw JournalRefused(refusal + "an entry for " + names[entry.file].name + " lies past the " +
                                 std::to_string(original) + " bytes the file held when the changes began");
        AddRange(restored[entry.file], entry.offset, entry.offset + entry.length);
    }
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sizes[i] < names[i].originalSize && !Covers(restored[i], sizes[i], names[i].originalSize))
            throw JournalRefused(refusal + "the file " + paths[i].filename().string() + " holds " +
                                 std::to_string(sizes[i]) + " bytes, fewer than the " +
                                 std::to_string(names[i].originalSize) +
                                 " it held when the changes began, and the journal cannot put them back");
}

void RecoverVersion1(FileLayer& files, File& journal, const std::filesystem::path& journalPath,
                     const std::vector<std::filesystem::path>& tableFiles)
{
    const auto header = ReadVersion1Header(journal);
    // Not a complete old-format header; the caller removes the journal all the same.
    if (!header)
        return;
    const std::string refusal = "Cannot undo the unfinished changes recorded in " + journalPath.string() + ": ";
    std::vector<std::string> names;
    for (const Version1Name& name : header->first)
        names.push_back(name.name);
    const std::vector<std::filesystem::path> paths = MatchFiles(names, tableFiles, refusal);
    const std::vector<Version1Entry> entries = ReadVersion1Entries(journal, header->second);
    // With every size at UINT64_MAX the tail test never fires. This pass checks only the entries'
    // numbers and bounds, before any file is opened.
    CheckVersion1Fits(header->first, paths, entries, std::vector<std::uint64_t>(paths.size(), UINT64_MAX), refusal);
    std::vector<std::unique_ptr<File>> targets;
    std::vector<std::uint64_t> sizes;
    for (const std::filesystem::path& path : paths) {
        if (!files.Exists(path))
            throw JournalRefused(refusal + "the file " + path.filename().string() + " is missing");
        targets.push_back(files.Open(path, OpenMode::ReadWrite));
        sizes.push_back(targets.back()->Size());
    }
    // The real sizes are known now, so the tail test applies.
    CheckVersion1Fits(header->first, paths, entries, sizes, refusal);
    std::string bytes;
    // Written in journal order, so where entries overlap the later entry's bytes stay.
    for (const Version1Entry& entry : entries) {
        bytes.resize(entry.length);
        journal.ReadAt(entry.at, bytes.data(), bytes.size());
        targets[entry.file]->WriteAt(entry.offset, bytes.data(), bytes.size());
    }
    // Growth past the original size is cut away, and every file is synced before the caller
    // removes the journal.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i]->Size() > header->first[i].originalSize)
            targets[i]->Truncate(header->first[i].originalSize);
        targets[i]->Sync();
    }
}

// Looks at the magic alone; a journal shorter than eight bytes is not of the earlier format.
bool IsVersion1(File& journal)
{
    char magic[8] = {};
    return journal.ReadAt(0, magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, journal::kMagicVersion1, sizeof magic) == 0;
}

void RemoveJournal(FileLayer& files, const std::filesystem::path& journalPath)
{
    files.Remove(journalPath);
    // The folder sync makes the removal durable, so a crash afterwards does not bring the journal
    // back.
    files.SyncFolder(journalPath.parent_path());
}

// The record count a data file's first bytes give, when they are long enough.
std::optional<std::uint32_t> RecordCountIn(const std::string& head)
{
    // A head cut short by a small file carries no count, and the count is then left out of the
    // text.
    if (head.size() < dbf::kRecordCount + 4)
        return std::nullopt;
    return ReadU32(head.data() + dbf::kRecordCount);
}

}  // namespace

// Resolves a journal header's file names to the table's paths in journal order; throws
// JournalRefused prefixed with `refusal`.
std::vector<std::filesystem::path> JournalFilePaths(const journal::Header& header,
                                                    const std::vector<std::filesystem::path>& tableFiles,
                                                    const std::string& refusal)
{
    std::vector<std::string> names;
    for (const journal::FileAtStart& file : header.files)
        names.push_back(file.name);
    return MatchFiles(names, tableFiles, refusal);
}

// True when a complete header exists, meaning changes may have reached the files; a torn header
// means none did. ReadHeader may still throw on a header that cannot be a journal's.
bool JournalHoldsChanges(File& journal, const std::string& displayName)
{
    if (IsVersion1(journal))
        return ReadVersion1Header(journal).has_value();
    return journal::ReadHeader(journal, displayName).has_value();
}

// `tableFiles` must be in the journal's file order, as RecoverJournal passes them, because
// entry.file is matched against index i.
void FinishCommittedJournal(FileLayer& files, const std::filesystem::path& journalPath,
                            const std::vector<std::filesystem::path>& tableFiles)
{
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    const std::optional<Contents> contents = journal::ReadContents(*journal, journalPath.string());
    if (!contents || !contents->commit)
        throw Error("The journal " + journalPath.string() + " holds no committed change");

    journal::WindowReader reader(*journal);
    std::string run;
    for (std::size_t i = 0; i < tableFiles.size(); ++i) {
        std::unique_ptr<File> file = files.Open(tableFiles[i], OpenMode::ReadWrite);
        std::vector<const EntryRef*> entries;
        for (const EntryRef& entry : contents->entries)
            if (entry.kind == EntryKind::After && entry.file == i)
                entries.push_back(&entry);
        // Sorted by offset so that runs can be formed by walking forward.
        std::sort(entries.begin(), entries.end(),
                  [](const EntryRef* a, const EntryRef* b) { return a->offset < b->offset; });
        for (std::size_t first = 0; first < entries.size();) {
            // A run of entries close together in the file, written at once.
            std::size_t last = first;
            std::uint64_t start = entries[first]->offset;
            std::uint64_t end = start + entries[first]->length;
            // An entry joins the run when it starts at or after the run's end, lies less than
            // kJoinGap past it, and keeps the span within kLargestJoinedWrite. Example: [0,100)
            // and [1000,1200) make one 1200-byte write, with bytes 100 to 1000 taken from the
            // file, while a later entry at 6000 starts its own run.
            while (last + 1 < entries.size() && entries[last + 1]->offset >= end &&
                   entries[last + 1]->offset - end < kJoinGap &&
                   entries[last + 1]->offset + entries[last + 1]->length - start <= kLargestJoinedWrite) {
                ++last;
                end = entries[last]->offset + entries[last]->length;
            }
            // The gaps between entries keep the file's current bytes. Padding with zeros only
            // fills what lies past the file's end.
            run = ReadBytes(*file, start, static_cast<std::size_t>(end - start));
            run.resize(static_cast<std::size_t>(end - start), '\0');
            for (std::size_t k = first; k <= last; ++k) {
                const std::string_view bytes = journal::ReadEntryBytes(reader, *entries[k]);
                std::memcpy(run.data() + (entries[k]->offset - start), bytes.data(), bytes.size());
            }
            // One write per run, instead of one per entry.
            file->WriteAt(start, run.data(), run.size());
            first = last + 1;
        }
        // Sets each file to its final size, whether the change grew it or shrank it.
        if (file->Size() != contents->commit->sizes[i].final)
            file->Truncate(contents->commit->sizes[i].final);
        // Each file is synced before the after-commit steps run.
        file->Sync();
    }
    // Closes the journal before RunAfterCommit, which receives its path and its contents.
    journal.reset();
    RunAfterCommit(files, journalPath.parent_path(), journalPath, *contents, tableFiles);
}

// Returns false only when no journal exists. Otherwise it recovers and returns true, or sets the
// journal aside and throws JournalRefused.
bool RecoverJournal(FileLayer& files, const std::filesystem::path& journalPath,
                    const std::vector<std::filesystem::path>& tableFiles)
{
    if (files.KindOf(journalPath) == PathKind::Missing)
        return false;
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    if (IsVersion1(*journal)) {
        // Old journals wrote in place, so their original bytes are put back whether or not the
        // change finished.
        RecoverVersion1(files, *journal, journalPath, tableFiles);
        journal.reset();
        RemoveJournal(files, journalPath);
        return true;
    }
    const std::optional<Contents> contents = journal::ReadContents(*journal, journalPath.string());
    if (!contents) {
        // Begin() syncs the whole header before any file changes: nothing changed under this one.
        journal.reset();
        RemoveJournal(files, journalPath);
        return true;
    }
    const std::string refusal = "Cannot finish or undo the interrupted change recorded in " + journalPath.string() + ": ";
    // A journal naming a file that is not the table's is refused here, before any file is touched.
    const std::vector<std::filesystem::path> paths = JournalFilePaths(contents->header, tableFiles, refusal);

    if (!contents->commit) {
        // Another program changed the files, so cutting back would destroy its work. The journal
        // is kept aside instead.
        if (const std::optional<std::string> why = ChangedBeforeCommit(files, *contents, paths)) {
            journal.reset();
            const std::filesystem::path aside = SetAside(files, journalPath, contents->header.id);
            throw JournalRefused("A change to " + TableName(tableFiles) +
                                 " was interrupted before it was complete, and another program has changed the "
                                 "table since (" + *why + "). The interrupted change never reached what other "
                                 "programs read, so the table is left as the other program made it. Its journal is "
                                 "kept as " + aside.string() + "; check the table (kvtable check) before you go on.");
        }
        journal.reset();
        // The cut-back is done before the removal, so a crash between the two leaves the journal
        // for the next open to repeat the undo.
        CutBack(files, *contents, paths);
        RemoveJournal(files, journalPath);
        return true;
    }
    // Both the old and the new value of every byte are accepted, so a finish interrupted part-way
    // passes this check and is simply repeated.
    if (const std::optional<std::string> why = ChangedAfterCommit(files, *journal, *contents, paths)) {
        journal.reset();
        const std::filesystem::path aside = SetAside(files, journalPath, contents->header.id);
        throw JournalRefused("A change to " + TableName(tableFiles) +
                             " was interrupted while its last step was being written, and another program has "
                             "changed the table since (" + *why + "). The table may hold part of that change: check "
                             "it (kvtable check) and, where it is wrong, put back a copy of the table. The "
                             "interrupted change's journal is kept as " + aside.string() + ".");
    }
    // FinishCommittedJournal opens the journal again itself.
    journal.reset();
    FinishCommittedJournal(files, journalPath, paths);
    return true;
}

// Makes the same decisions as RecoverJournal but only reads, and describes the outcome as a
// message.
std::string DescribePendingJournal(FileLayer& files, const std::filesystem::path& journalPath,
                                   const std::vector<std::filesystem::path>& tableFiles)
{
    const std::string pending = "An interrupted change is pending in " + journalPath.string() + ": ";
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    if (IsVersion1(*journal))
        return pending + "it was written by an earlier version, which wrote in place; the next open undoes it.";
    const std::optional<Contents> contents = journal::ReadContents(*journal, journalPath.string());
    if (!contents)
        return pending + "its header is incomplete, so nothing changed under it; the next open removes it.";
    std::vector<std::filesystem::path> paths;
    try {
        // An empty prefix lets the refusal text follow "refuses it:" directly.
        paths = JournalFilePaths(contents->header, tableFiles, "");
    } catch (const JournalRefused& refused) {
        return pending + "the next open refuses it: " + refused.what() + ".";
    }
    // The journal's first file is taken as the data file whose head holds the record count; with
    // no files the head is empty and no count is shown.
    const std::string& dataHead = contents->header.files.empty() ? std::string() : contents->header.files[0].head;
    if (!contents->commit) {
        if (const std::optional<std::string> why = ChangedBeforeCommit(files, *contents, paths))
            return pending + "it never committed, but another program has changed the table since (" + *why +
                   "); the next open sets the journal aside and leaves the table as it is.";
        std::string text = pending + "it never committed; the next open undoes it, cutting the files back to";
        for (std::size_t i = 0; i < paths.size(); ++i)
            text += (i == 0 ? " " : ", ") + paths[i].filename().string() + " " +
                    std::to_string(contents->header.files[i].size) + " bytes";
        // The head as it was at the start gives the record count the undo restores.
        if (const std::optional<std::uint32_t> count = RecordCountIn(dataHead))
            text += "; the table then holds " + std::to_string(*count) + " records as before the change";
        return text + ".";
    }
    if (const std::optional<std::string> why = ChangedAfterCommit(files, *journal, *contents, paths))
        return pending + "it committed, but another program has changed the table since (" + *why +
               "); the next open sets the journal aside and leaves the table as it is.";
    // The data file's header as the change leaves it: its head with the A entries over it.
    std::string head = dataHead;
    journal::WindowReader reader(*journal);
    for (const EntryRef& entry : contents->entries)
        if (entry.kind == EntryKind::After && entry.file == 0 && entry.offset < head.size()) {
            const std::string_view bytes = journal::ReadEntryBytes(reader, entry);
            // Clipped at the head's end; for example, with a 64-byte head and an entry at 60 of
            // length 10, only 4 bytes are laid over.
            const std::size_t count = std::min<std::size_t>(bytes.size(), head.size() - entry.offset);
            head.replace(static_cast<std::size_t>(entry.offset), count, bytes.substr(0, count));
        }
    std::string text = pending + "it committed; the next open completes it";
    // Taken from the head as the finish will leave it.
    if (const std::optional<std::uint32_t> count = RecordCountIn(head))
        text += ", and the table then holds " + std::to_string(*count) + " records";
    return text + ".";
}

}  // namespace korvel::dbase
