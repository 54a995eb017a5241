/*
 * Builds, stores and checks the guard kept beside a committed journal, and runs the steps a commit
 * asks for once its bytes are in the files. WrittenRegions merges each file's header and the
 * journal's A entries into ordered spans, and ChecksumOfRegions sums those spans through a
 * Checksum. GuardOfFiles records size, modification time and that sum for each table file,
 * EncodeGuard and DecodeGuard turn a Guard into CRC-checked bytes and back, and GuardMismatch
 * compares the files now with a stored Guard. RunAfterCommit checks all of its paths through
 * UnderFolder first, then refreshes, removes and keeps in that order, syncing folders after each
 * rename or removal.
 */
#include "dbase/kept_change.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/error.h"
#include "dbase/bytes.h"

namespace korvel::dbase {
namespace {

// Eight bytes with no terminator, so sizeof gives 8; the CRC covers everything after them.
constexpr char kGuardMagic[8] = {'K', 'V', 'G', 'U', 'A', 'R', 'D', '1'};

// Written as two 32-bit halves, low half first, matching the u64 lambda in DecodeGuard.
void AppendU64(std::string& out, std::uint64_t value)
{
    char bytes[8];
    PutU32(bytes, static_cast<std::uint32_t>(value));
    PutU32(bytes + 4, static_cast<std::uint32_t>(value >> 32));
    out.append(bytes, 8);
}

void AppendU32(std::string& out, std::uint32_t value)
{
    char bytes[4];
    PutU32(bytes, value);
    out.append(bytes, 4);
}

// A u16 length, then the text's bytes with no terminator.
void AppendText(std::string& out, const std::string& text)
{
    char bytes[2];
    PutU16(bytes, static_cast<std::uint16_t>(text.size()));
    out.append(bytes, 2);
    out += text;
}

// Field order here must match DecodeGuard step for step; the CRC is taken last, over every byte
// after the magic.
std::string EncodeGuard(const Guard& guard)
{
    std::string bytes(kGuardMagic, sizeof kGuardMagic);
    AppendU64(bytes, guard.journalId);
    AppendText(bytes, guard.tableFolder);
    AppendText(bytes, guard.predecessor);
    AppendU64(bytes, guard.predecessorId);
    AppendU32(bytes, static_cast<std::uint32_t>(guard.files.size()));
    for (const GuardedFile& file : guard.files) {
        AppendText(bytes, file.name);
        AppendU64(bytes, file.size);
        AppendU64(bytes, static_cast<std::uint64_t>(file.modificationTime));
        AppendU64(bytes, file.checksum);
    }
    AppendU32(bytes, journal::Crc32c(bytes.data() + sizeof kGuardMagic, bytes.size() - sizeof kGuardMagic));
    return bytes;
}

// Empty for bytes that are too short, have another magic, fail the CRC, end inside a field or
// leave bytes before the CRC unread. `end` is where the CRC starts, and every read is preceded by
// a `has` check against it, so `at` never passes `end` and `end - at` cannot wrap.
std::optional<Guard> DecodeGuard(const std::string& bytes)
{
    if (bytes.size() < sizeof kGuardMagic + 4 || std::memcmp(bytes.data(), kGuardMagic, sizeof kGuardMagic) != 0)
        return std::nullopt;
    const std::size_t end = bytes.size() - 4;
    if (journal::Crc32c(bytes.data() + sizeof kGuardMagic, end - sizeof kGuardMagic) != ReadU32(bytes.data() + end))
        return std::nullopt;
    std::size_t at = sizeof kGuardMagic;
    auto has = [&](std::size_t count) { return end - at >= count; };
    auto u64 = [&] {
        std::uint64_t value = ReadU32(bytes.data() + at) | std::uint64_t{ReadU32(bytes.data() + at + 4)} << 32;
        at += 8;
        return value;
    };
    auto text = [&](std::string& out) {
        if (!has(2))
            return false;
        std::size_t length = ReadU16(bytes.data() + at);
        at += 2;
        if (!has(length))
            return false;
        out.assign(bytes.data() + at, length);
        at += length;
        return true;
    };
    Guard guard;
    // The u64 lambda does not check its own bounds, so each use is preceded by `has`.
    if (!has(8))
        return std::nullopt;
    guard.journalId = u64();
    // has(12) covers predecessorId (8) and the file count (4).
    if (!text(guard.tableFolder) || !text(guard.predecessor) || !has(12))
        return std::nullopt;
    guard.predecessorId = u64();
    const std::uint32_t count = ReadU32(bytes.data() + at);
    at += 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        GuardedFile file;
        // 24 bytes: size, modification time and checksum, eight bytes each.
        if (!text(file.name) || !has(24))
            return std::nullopt;
        file.size = u64();
        file.modificationTime = static_cast<std::int64_t>(u64());
        file.checksum = u64();
        guard.files.push_back(std::move(file));
    }
    // Bytes left over before the CRC mean the layout is not this one.
    if (at != end)
        return std::nullopt;
    return guard;
}

// A 64-bit FNV-1a style sum taken eight bytes a step, to tell whether bytes
// changed (not against tampering).
class Checksum {
public:
    // Bytes go one at a time until the pending word is empty, then whole words of eight, then the
    // rest is held over. A word packs its first byte lowest on both paths, so the sum does not
    // depend on how the input is split across calls: Add of 3 bytes and then 13 gives the same two
    // words as one Add of 16.
    void Add(const char* bytes, std::size_t size)
    {
        std::size_t i = 0;
        for (; i < size && filled_ != 0; ++i)
            AddByte(bytes[i]);
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            for (int k = 7; k >= 0; --k)
                word = word << 8 | static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            hash_ = (hash_ ^ word) * 0x100000001b3ull;
        }
        for (; i < size; ++i)
            AddByte(bytes[i]);
    }
    // A partly filled word is mixed in first; after that filled_ is 0, so a second call returns
    // the same value.
    std::uint64_t Value()
    {
        if (filled_ > 0)
            Mix();
        return hash_;
    }

private:
    void AddByte(char byte)
    {
        word_ |= std::uint64_t{static_cast<unsigned char>(byte)} << (8 * filled_);
        if (++filled_ == 8)
            Mix();
    }
    void Mix()
    {
        hash_ = (hash_ ^ word_) * 0x100000001b3ull;
        word_ = 0;
        filled_ = 0;
    }
    // The FNV-1a 64-bit offset basis; 0x100000001b3 is the FNV 64-bit prime.
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    std::uint64_t word_ = 0;
    int filled_ = 0;
};

// The regions of each file that a change wrote, merged and in order: its A
// entries and the file's header.
std::vector<std::map<std::uint64_t, std::uint64_t>> WrittenRegions(const journal::Contents& contents)
{
    std::vector<std::map<std::uint64_t, std::uint64_t>> regions(contents.header.files.size());
    // Spans are half-open [start, end), keyed by start. One that overlaps or touches the new span
    // is merged into it. For example, with {0:32, 100:200}, adding [30, 120) merges with 0:32 into
    // [0, 120), then absorbs 100:200, leaving {0:200}. Adding [32, 40) next to [0, 32) also
    // merges, since 32 >= 32.
    auto add = [&](std::size_t file, std::uint64_t start, std::uint64_t end) {
        auto& set = regions[file];
        auto it = set.upper_bound(start);
        if (it != set.begin() && std::prev(it)->second >= start) {
            --it;
            start = it->first;
            end = std::max(end, it->second);
            it = set.erase(it);
        }
        while (it != set.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = set.erase(it);
        }
        set.emplace(start, end);
    };
    for (std::size_t file = 0; file < regions.size(); ++file)
        add(file, 0, journal::kHeadLength);
    // Only the new bytes count; what these regions must match after the change is the A entries'
    // content.
    for (const journal::EntryRef& entry : contents.entries)
        if (entry.kind == journal::EntryKind::After)
            add(entry.file, entry.offset, entry.offset + entry.length);
    return regions;
}

// Reads at most one window at a time. A short read means the file ends inside the span, and the
// rest of that span is skipped; sizes are compared separately in GuardMismatch.
std::uint64_t ChecksumOfRegions(File& file, const std::map<std::uint64_t, std::uint64_t>& regions)
{
    journal::WindowReader reader(file);
    Checksum sum;
    for (const auto& [start, end] : regions) {
        for (std::uint64_t at = start; at < end;) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(journal::WindowReader::kWindow, end - at));
            const std::string_view bytes = reader.Read(at, want);
            sum.Add(bytes.data(), bytes.size());
            if (bytes.size() < want)
                break;
            at += bytes.size();
        }
    }
    return sum.Value();
}

// Synced before returning, so a later rename never publishes a file whose bytes are not yet on
// disk.
void WriteSyncedFile(FileLayer& files, const std::filesystem::path& path, const std::string& bytes)
{
    std::unique_ptr<File> file = files.Open(path, OpenMode::CreateTruncate);
    file->WriteAt(0, bytes.data(), bytes.size());
    file->Sync();
}

// Makes every missing folder from `tableFolder` down to `folder`.
void MakeFolders(FileLayer& files, const std::filesystem::path& tableFolder, const std::filesystem::path& folder)
{
    std::filesystem::path at = tableFolder;
    // Walks one part at a time below tableFolder. Each folder it creates has its parent synced, so
    // its entry survives a crash.
    for (const std::filesystem::path& part : folder.lexically_relative(tableFolder)) {
        at /= part;
        // A folder there, or a link the user put there, is used as it is.
        if (files.KindOf(at) == PathKind::Missing && files.CreateFolder(at))
            files.SyncFolder(at.parent_path());
    }
}

// Only a regular file is removed, so a step that already ran can run again after a crash without
// failing here.
void RemoveIfThere(FileLayer& files, const std::filesystem::path& path)
{
    if (files.KindOf(path) == PathKind::File)
        files.Remove(path);
}

// Empty unless a file is there and it reads as a journal with a commit record; an uncommitted
// journal is never taken as a kept change.
std::optional<journal::Contents> ReadKeptJournal(FileLayer& files, const std::filesystem::path& path)
{
    if (files.KindOf(path) != PathKind::File)
        return std::nullopt;
    std::unique_ptr<File> file = files.Open(path, OpenMode::ReadOnly);
    std::optional<journal::Contents> contents = journal::ReadContents(*file, path.string());
    if (!contents || !contents->commit)
        return std::nullopt;
    return contents;
}

}  // namespace

// CreateFolder returning false means something already had that name. On any failure after that,
// the marker and the then empty folder are removed. An Error from that cleanup is swallowed, so
// the first failure is the one rethrown.
void MakeKeptChangeFolder(FileLayer& files, const std::filesystem::path& folder)
{
    if (!files.CreateFolder(folder))
        throw Error("Cannot make the folder " + folder.string() + ": it exists already");
    try {
        WriteSyncedFile(files, folder / std::string(kKeptChangeMarker),
                        "Korvel Importer made this folder to keep a change it can undo.\r\n");
        files.SyncFolder(folder);
        files.SyncFolder(folder.parent_path());
    } catch (...) {
        try {
            RemoveIfThere(files, folder / std::string(kKeptChangeMarker));
            files.RemoveEmptyFolder(folder);
        } catch (const Error&) {
            // The folder's own failure is the one to report.
        }
        throw;
    }
}

// Only the extension changes: "gen/change.jrn" gives "gen/change.grd", and a name without an
// extension gets ".grd" added.
std::filesystem::path GuardPathOf(const std::filesystem::path& keptJournal)
{
    std::filesystem::path guard = keptJournal;
    guard.replace_extension(".grd");
    return guard;
}

// Throws before joining, so a path that IsSafeRelativePath rejects is never returned.
std::filesystem::path UnderFolder(const std::filesystem::path& tableFolder, const std::string& relative)
{
    if (!journal::IsSafeRelativePath(relative))
        throw Error("The journal of the table in " + tableFolder.string() + " names the place '" + relative +
                    "', which does not lie in the table's folder");
    return tableFolder / std::filesystem::path(relative);
}

std::optional<Guard> ReadGuard(FileLayer& files, const std::filesystem::path& keptJournal)
{
    const std::filesystem::path path = GuardPathOf(keptJournal);
    if (files.KindOf(path) != PathKind::File)
        return std::nullopt;
    std::unique_ptr<File> file = files.Open(path, OpenMode::ReadOnly);
    // 64 KiB. A larger file is not read and counts as no guard.
    constexpr std::uint64_t kLargestGuard = 64u << 10;
    const std::uint64_t size = file->Size();
    if (size > kLargestGuard)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read shrinks the string, and DecodeGuard then refuses it.
    bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
    return DecodeGuard(bytes);
}

// tableFiles[i] is paired by index with header.files[i] and regions[i], so tableFiles must follow
// the header's order. The folder comes from the first file's parent, and an empty list gives an
// empty folder. The predecessor fields stay empty for the caller to fill.
Guard GuardOfFiles(FileLayer& files, const journal::Contents& contents,
                   const std::vector<std::filesystem::path>& tableFiles)
{
    const auto regions = WrittenRegions(contents);
    Guard guard;
    guard.journalId = contents.header.id;
    guard.tableFolder = tableFiles.empty() ? std::string() : tableFiles.front().parent_path().string();
    for (std::size_t i = 0; i < tableFiles.size(); ++i) {
        std::unique_ptr<File> file = files.Open(tableFiles[i], OpenMode::ReadOnly);
        guard.files.push_back({contents.header.files[i].name, file->Size(), file->ModificationTime(),
                               ChecksumOfRegions(*file, regions[i])});
    }
    return guard;
}

// Checks run in order: file count and journal id, then for each file its presence, size,
// modification time and checksum. The first that fails is reported. Without `contents` the id is
// not compared and no checksum is taken.
std::optional<std::string> GuardMismatch(FileLayer& files, const Guard& guard,
                                         const std::vector<std::filesystem::path>& tableFiles,
                                         const journal::Contents* contents)
{
    if (guard.files.size() != tableFiles.size() || (contents != nullptr && guard.journalId != contents->header.id))
        return "its guard belongs to another change";
    const bool checksums = contents != nullptr;
    // An empty region list when there is no journal; it is never indexed then, because `checksums`
    // is false.
    const auto regions = checksums ? WrittenRegions(*contents) : decltype(WrittenRegions(*contents)){};
    for (std::size_t i = 0; i < tableFiles.size(); ++i) {
        const GuardedFile& kept = guard.files[i];
        if (files.KindOf(tableFiles[i]) != PathKind::File)
            return "the file " + tableFiles[i].filename().string() + " is missing";
        std::unique_ptr<File> file = files.Open(tableFiles[i], OpenMode::ReadOnly);
        const std::string name = tableFiles[i].filename().string();
        if (file->Size() != kept.size)
            return "the file " + name + " holds " + std::to_string(file->Size()) + " bytes, not the " +
                   std::to_string(kept.size) + " it held after the change";
        if (file->ModificationTime() != kept.modificationTime)
            return "the file " + name + " has been written since the change";
        if (checksums && ChecksumOfRegions(*file, regions[i]) != kept.checksum)
            return "the bytes of " + name + " that the change wrote are no longer the same";
    }
    return std::nullopt;
}

void RunAfterCommit(FileLayer& files, const std::filesystem::path& tableFolder,
                    const std::filesystem::path& journalPath, const journal::Contents& contents,
                    const std::vector<std::filesystem::path>& tableFiles)
{
    // The commit must be present; value() throws std::bad_optional_access otherwise.
    const journal::AfterCommit& after = contents.commit.value().after;
    // Checked first, so that a hostile path stops everything before a step runs.
    const std::optional<std::filesystem::path> refresh =
        after.refreshKept.empty() ? std::nullopt : std::optional(UnderFolder(tableFolder, after.refreshKept));
    const std::optional<std::filesystem::path> remove =
        after.removeKept.empty() ? std::nullopt : std::optional(UnderFolder(tableFolder, after.removeKept));
    const std::optional<std::filesystem::path> keep =
        after.keepAs.empty() ? std::nullopt : std::optional(UnderFolder(tableFolder, after.keepAs));
    // Only checked here, so that a bad name throws before any step; it is resolved again where the
    // guard is built.
    if (!after.predecessor.empty())
        UnderFolder(tableFolder, after.predecessor);

    // Done only when the kept journal is committed and its guard carries that journal's id;
    // otherwise the step is skipped without error. The renewed guard keeps the old predecessor
    // link and is written to ".new" and then renamed, so a crash leaves either the old guard or
    // the new one whole.
    if (refresh) {
        std::optional<journal::Contents> kept = ReadKeptJournal(files, *refresh);
        std::optional<Guard> old = ReadGuard(files, *refresh);
        if (kept && old && old->journalId == kept->header.id) {
            Guard renewed = GuardOfFiles(files, *kept, tableFiles);
            renewed.predecessor = old->predecessor;
            renewed.predecessorId = old->predecessorId;
            const std::filesystem::path path = GuardPathOf(*refresh);
            WriteSyncedFile(files, path.string() + ".new", EncodeGuard(renewed));
            files.Rename(path.string() + ".new", path);
            files.SyncFolder(path.parent_path());
        }
    }
    // Guard first, then journal, then marker. A rerun after a crash finds whatever is left, and
    // RemoveIfThere ignores what is gone. The folder goes only if it is empty, and the folder
    // above it is synced only when it did.
    if (remove && files.KindOf(remove->parent_path()) == PathKind::Folder) {
        RemoveIfThere(files, GuardPathOf(*remove));
        RemoveIfThere(files, *remove);
        RemoveIfThere(files, remove->parent_path() / std::string(kKeptChangeMarker));
        files.SyncFolder(remove->parent_path());
        if (files.RemoveEmptyFolder(remove->parent_path()))
            files.SyncFolder(remove->parent_path().parent_path());
    }
    // The guard is written before the journal is moved beside it. predecessorId is set only when
    // the predecessor still reads as a committed journal; otherwise it stays 0.
    if (keep) {
        MakeFolders(files, tableFolder, keep->parent_path());
        Guard guard = GuardOfFiles(files, contents, tableFiles);
        guard.predecessor = after.predecessor;
        if (!after.predecessor.empty())
            if (std::optional<journal::Contents> previous = ReadKeptJournal(files, UnderFolder(tableFolder, after.predecessor)))
                guard.predecessorId = previous->header.id;
        WriteSyncedFile(files, GuardPathOf(*keep), EncodeGuard(guard));
        files.Rename(journalPath, *keep);
        files.SyncFolder(keep->parent_path());
    } else {
        files.Remove(journalPath);
    }
    // Makes the move or removal of the journal itself durable.
    files.SyncFolder(journalPath.parent_path());
}

}  // namespace korvel::dbase
