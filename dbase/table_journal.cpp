#include "dbase/table_journal.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

#include "common/error.h"
#include "dbase/dbf_header.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '1'};
constexpr std::size_t kEntryHead = 16;  // file number, offset, length
constexpr std::uint64_t kPageSize = 4096;
constexpr std::uint64_t kLargestJoinedWrite = 1u << 20;

// CRC-32 (the zlib polynomial), eight bytes a step.
std::uint32_t Crc32(const char* data, std::size_t size)
{
    using Table = std::array<std::array<std::uint32_t, 256>, 8>;
    static const Table tables = [] {
        Table t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (std::size_t n = 0; n < 256; ++n)
            for (std::size_t k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        return t;
    }();
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };
    std::uint32_t crc = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint32_t one = crc ^ (byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24);
        crc = tables[7][one & 0xFF] ^ tables[6][(one >> 8) & 0xFF] ^ tables[5][(one >> 16) & 0xFF] ^
              tables[4][one >> 24] ^ tables[3][byte(i + 4)] ^ tables[2][byte(i + 5)] ^ tables[1][byte(i + 6)] ^
              tables[0][byte(i + 7)];
    }
    for (; i < size; ++i)
        crc = tables[0][(crc ^ byte(i)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void AppendU16(std::string& out, std::uint16_t value)
{
    char bytes[2];
    PutU16(bytes, value);
    out.append(bytes, 2);
}

void AppendU32(std::string& out, std::uint32_t value)
{
    char bytes[4];
    PutU32(bytes, value);
    out.append(bytes, 4);
}

void AppendU64(std::string& out, std::uint64_t value)
{
    AppendU32(out, static_cast<std::uint32_t>(value));
    AppendU32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t ReadU64(const char* p) { return ReadU32(p) | std::uint64_t{ReadU32(p + 4)} << 32; }

struct JournaledName {
    std::string name;
    std::uint64_t originalSize = 0;
};

// The file list of a journal and where its entries start; empty when the
// header is incomplete or torn (then no file was changed under it).
std::optional<std::pair<std::vector<JournaledName>, std::uint64_t>> ReadJournalHeader(File& journal)
{
    std::string head(4096, '\0');
    head.resize(journal.ReadAt(0, head.data(), head.size()));
    if (head.size() < 12 || std::memcmp(head.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::uint32_t count = ReadU32(head.data() + 8);
    std::vector<JournaledName> files;
    std::size_t at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 10 > head.size())
            return std::nullopt;
        JournaledName entry;
        entry.originalSize = ReadU64(head.data() + at);
        std::uint16_t length = ReadU16(head.data() + at + 8);
        at += 10;
        if (at + length > head.size())
            return std::nullopt;
        entry.name.assign(head.data() + at, length);
        at += length;
        files.push_back(std::move(entry));
    }
    if (at + 4 > head.size() || Crc32(head.data() + 8, at - 8) != ReadU32(head.data() + at))
        return std::nullopt;
    return std::make_pair(std::move(files), std::uint64_t{at + 4});
}

// Byte ranges [start, end) of one file, kept merged.
class RangeSet {
public:
    void Clear() { ranges_.clear(); }

    // Calls `gap(start, end)` for each part of [start, end) not in the set.
    template <class Gap>
    void ForEachGap(std::uint64_t start, std::uint64_t end, Gap gap) const
    {
        auto it = ranges_.upper_bound(start);
        if (it != ranges_.begin() && std::prev(it)->second > start)
            --it;
        std::uint64_t at = start;
        for (; it != ranges_.end() && it->first < end && at < end; ++it) {
            if (it->first > at)
                gap(at, it->first);
            at = std::max(at, it->second);
        }
        if (at < end)
            gap(at, end);
    }

    void Add(std::uint64_t start, std::uint64_t end)
    {
        auto it = ranges_.upper_bound(start);
        if (it != ranges_.begin() && std::prev(it)->second >= start) {
            --it;
            start = it->first;
            end = std::max(end, it->second);
            it = ranges_.erase(it);
        }
        while (it != ranges_.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = ranges_.erase(it);
        }
        ranges_.emplace(start, end);
    }

private:
    std::map<std::uint64_t, std::uint64_t> ranges_;
};

struct JournalEntry {
    std::uint32_t file = 0;
    std::uint64_t offset = 0;
    std::uint64_t at = 0;  // where its original bytes lie in the journal
    std::uint32_t length = 0;
};

// The intact entries from `at` on; stops at the first torn one (never applied).
std::vector<JournalEntry> ReadEntries(File& journal, std::uint64_t at)
{
    std::vector<JournalEntry> entries;
    std::uint64_t size = journal.Size();
    std::string entry;
    while (at + kEntryHead + 4 <= size) {
        char head[kEntryHead];
        journal.ReadAt(at, head, sizeof head);
        std::uint32_t length = ReadU32(head + 12);
        if (at + kEntryHead + length + 4 > size)
            break;
        entry.assign(head, sizeof head);
        entry.resize(kEntryHead + length + 4);
        journal.ReadAt(at + kEntryHead, entry.data() + kEntryHead, length + 4);
        if (Crc32(entry.data(), kEntryHead + length) != ReadU32(entry.data() + kEntryHead + length))
            break;
        entries.push_back({ReadU32(head), ReadU64(head + 4), at + kEntryHead, length});
        at += kEntryHead + length + 4;
    }
    return entries;
}

// The table's file that a journal names: the name of one of `tableFiles`, in
// any letter case. The path comes from the table, never from the journal.
const std::filesystem::path* TableFileNamed(const std::vector<std::filesystem::path>& tableFiles,
                                            const std::string& name)
{
    for (const std::filesystem::path& path : tableFiles)
        if (SameNameIgnoringCase(path.filename().string(), name))
            return &path;
    return nullptr;
}

// Throws unless the journal's files are distinct files of the table, every
// entry lies inside its file's size at Begin(), and every file is at least
// that long once the entries are put back.
void CheckJournalFits(const std::vector<JournaledName>& names, const std::vector<const std::filesystem::path*>& paths,
                      const std::vector<JournalEntry>& entries, const std::vector<std::uint64_t>& sizes,
                      const std::string& refusal)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (paths[i] == nullptr)
            throw JournalRefused(refusal + "it names the file '" + names[i].name + "', which is not one of the table's files");
        for (std::size_t j = 0; j < i; ++j)
            if (paths[j] == paths[i])
                throw JournalRefused(refusal + "it names the file " + names[i].name + " twice");
    }
    std::vector<RangeSet> restored(names.size());
    for (const JournalEntry& entry : entries) {
        if (entry.file >= names.size())
            throw JournalRefused(refusal + "an entry names file number " + std::to_string(entry.file) + " of " +
                        std::to_string(names.size()));
        std::uint64_t original = names[entry.file].originalSize;
        if (entry.offset > original || entry.length > original - entry.offset)
            throw JournalRefused(refusal + "an entry for " + names[entry.file].name + " lies past the " +
                        std::to_string(original) + " bytes the file held when the changes began");
        restored[entry.file].Add(entry.offset, entry.offset + entry.length);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool whole = true;
        if (sizes[i] < names[i].originalSize)
            restored[i].ForEachGap(sizes[i], names[i].originalSize, [&](std::uint64_t, std::uint64_t) { whole = false; });
        if (!whole)
            throw JournalRefused(refusal + "the file " + paths[i]->filename().string() + " holds " + std::to_string(sizes[i]) +
                        " bytes, fewer than the " + std::to_string(names[i].originalSize) +
                        " it held when the changes began, and the journal cannot put them back");
    }
}

}  // namespace

template <class Fill>
void Journal::AddEntry(std::uint32_t fileNumber, std::uint64_t offset, std::size_t length, Fill fill)
{
    std::size_t start = unsynced_.size();
    AppendU32(unsynced_, fileNumber);
    AppendU64(unsynced_, offset);
    AppendU32(unsynced_, 0);  // the length, once known
    std::size_t data = unsynced_.size();
    unsynced_.resize(data + length);
    std::size_t got = fill(unsynced_.data() + data);
    unsynced_.resize(data + got);
    PutU32(unsynced_.data() + data - 4, static_cast<std::uint32_t>(got));
    AppendU32(unsynced_, Crc32(unsynced_.data() + start, unsynced_.size() - start));
}

// A file whose overwrites of bytes present at Begin() are journaled first.
class Journal::JournaledFile final : public File {
public:
    JournaledFile(std::unique_ptr<File> base, Journal& journal, std::filesystem::path path)
        : base_(std::move(base)), journal_(journal), path_(std::move(path)), name_(path_.filename().string())
    {
        journal_.Register(this);
    }
    ~JournaledFile() override { journal_.Unregister(this); }
    JournaledFile(const JournaledFile&) = delete;
    JournaledFile& operator=(const JournaledFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    std::uint64_t OriginalSize() const { return originalSize_; }

    void StartTransaction(std::uint32_t number)
    {
        number_ = number;
        originalSize_ = base_->Size();
        saved_.Clear();
        held_.clear();
    }
    void EndTransaction()
    {
        saved_.Clear();
        held_.clear();
    }

    // Held overwrites less than a page apart go out as one write, with the
    // file's own bytes between them read back first: far fewer calls for many
    // small changes (a record's changed bytes), and no page is written that
    // the overwrites do not touch.
    void ApplyHeld()
    {
        std::string run;
        for (auto first = held_.begin(); first != held_.end();) {
            std::uint64_t start = first->first;
            std::uint64_t end = start + first->second.size();
            auto next = std::next(first);
            while (next != held_.end() && next->first - end < kPageSize &&
                   next->first + next->second.size() - start <= kLargestJoinedWrite) {
                end = next->first + next->second.size();
                ++next;
            }
            if (std::next(first) == next) {
                base_->WriteAt(start, first->second.data(), first->second.size());
            } else {
                // Past the end of a file cut short in this transaction the bytes
                // between are zeros, as the file's growth would make them.
                std::size_t length = static_cast<std::size_t>(end - start);
                if (run.size() < length)
                    run.resize(length);
                std::size_t got = base_->ReadAt(start, run.data(), length);
                std::memset(run.data() + got, 0, length - got);
                for (auto held = first; held != next; ++held)
                    std::memcpy(run.data() + (held->first - start), held->second.data(), held->second.size());
                base_->WriteAt(start, run.data(), length);
            }
            first = next;
        }
        held_.clear();
    }

    std::uint64_t Size() override { return std::max(base_->Size(), HeldEnd()); }

    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        std::size_t got = base_->ReadAt(offset, data, size);
        if (held_.empty())
            return got;
        // Held writes past the end of a file cut short in this transaction
        // extend it, with zeros between, as writing them will.
        if (got < size && offset + got < HeldEnd()) {
            std::size_t extended = static_cast<std::size_t>(std::min<std::uint64_t>(size, HeldEnd() - offset));
            std::memset(static_cast<char*>(data) + got, 0, extended - got);
            got = extended;
        }
        std::uint64_t end = offset + got;
        auto it = held_.upper_bound(offset);
        if (it != held_.begin())
            --it;
        for (; it != held_.end() && it->first < end; ++it) {
            std::uint64_t start = std::max(offset, it->first);
            std::uint64_t stop = std::min(end, it->first + it->second.size());
            if (start < stop)
                std::memcpy(static_cast<char*>(data) + (start - offset), it->second.data() + (start - it->first),
                            stop - start);
        }
        return got;
    }

    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        Write(offset, data, size, nullptr);
    }

    void Overwrite(std::uint64_t offset, const void* data, std::size_t size, const void* current) override
    {
        Write(offset, data, size, static_cast<const char*>(current));
    }

    void Truncate(std::uint64_t size) override
    {
        if (journal_.Active() && size < originalSize_) {
            journal_.SyncPoint();
            SaveOriginal(size, originalSize_, nullptr);
            journal_.SyncPoint();
        }
        base_->Truncate(size);
    }

    void Sync() override
    {
        if (journal_.Active())
            journal_.SyncPoint();
        base_->Sync();
    }

    bool TryLock(bool exclusive) override { return base_->TryLock(exclusive); }
    void Unlock() override { base_->Unlock(); }
    bool TryLockContents(bool exclusive) override { return base_->TryLockContents(exclusive); }
    void UnlockContents() override { base_->UnlockContents(); }

private:
    // `current`: what the file holds at [offset, offset + size) now, when the caller knows it.
    void Write(std::uint64_t offset, const void* data, std::size_t size, const char* current)
    {
#ifndef NDEBUG
        // The journal keeps `current` as the original bytes: wrong ones would be restored by a rollback.
        if (current != nullptr) {
            std::string held(size, '\0');
            held.resize(ReadAt(offset, held.data(), size));
            assert(held.size() == size && std::memcmp(held.data(), current, size) == 0 &&
                   "Overwrite() was handed bytes the file does not hold");
        }
#endif
        if (!journal_.Active()) {
            base_->WriteAt(offset, data, size);
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        std::uint64_t end = offset + size;
        if (offset < originalSize_) {
            std::uint64_t oldEnd = std::min(end, originalSize_);
            SaveOriginal(offset, oldEnd, current);
            if (journal_.HasUnsyncedEntries()) {
                Hold(offset, bytes, oldEnd - offset);
                journal_.NoteHeldBytes(oldEnd - offset);
            } else {
                base_->WriteAt(offset, bytes, oldEnd - offset);
            }
        }
        if (end > originalSize_) {
            std::uint64_t newStart = std::max(offset, originalSize_);
            base_->WriteAt(newStart, bytes + (newStart - offset), end - newStart);
        }
    }

    // `current`, when given, holds what the file holds now from `start` on.
    void SaveOriginal(std::uint64_t start, std::uint64_t end, const char* current)
    {
        // Bytes not yet saved were never overwritten since Begin(): what the
        // file holds there now, and what the caller says it holds, is the original.
        saved_.ForEachGap(start, end, [&](std::uint64_t gapStart, std::uint64_t gapEnd) {
            std::size_t length = static_cast<std::size_t>(gapEnd - gapStart);
            journal_.AddEntry(number_, gapStart, length, [&](char* destination) {
                if (current != nullptr) {
                    std::memcpy(destination, current + (gapStart - start), length);
                    return length;
                }
                return base_->ReadAt(gapStart, destination, length);
            });
        });
        saved_.Add(start, end);
    }

    std::uint64_t HeldEnd() const { return held_.empty() ? 0 : held_.rbegin()->first + held_.rbegin()->second.size(); }

    // Keeps an overwrite in memory, replacing what it covers of earlier ones.
    void Hold(std::uint64_t offset, const char* bytes, std::size_t size)
    {
        std::uint64_t end = offset + size;
        auto it = held_.upper_bound(offset);
        if (it != held_.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset)
            --it;
        while (it != held_.end() && it->first < end) {
            std::uint64_t start = it->first;
            std::uint64_t stop = start + it->second.size();
            if (start < offset) {
                if (stop > end) {
                    std::memcpy(it->second.data() + (offset - start), bytes, size);
                    return;
                }
                it->second.resize(offset - start);
                ++it;
            } else if (stop > end) {
                std::string tail = it->second.substr(end - start);
                held_.erase(it);
                held_.emplace(end, std::move(tail));
                break;
            } else {
                it = held_.erase(it);
            }
        }
        held_.emplace(offset, std::string(bytes, size));
    }

    std::unique_ptr<File> base_;
    Journal& journal_;
    std::filesystem::path path_;
    std::string name_;
    std::uint32_t number_ = 0;
    std::uint64_t originalSize_ = 0;
    RangeSet saved_;
    std::map<std::uint64_t, std::string> held_;
};

class Journal::Layer final : public FileLayer {
public:
    explicit Layer(Journal& journal) : journal_(journal) {}

    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override
    {
        if (journal_.Active())
            throw Error("Cannot open " + path.string() + " while its table is inside a transaction");
        return std::make_unique<JournaledFile>(journal_.base_.Open(path, mode), journal_, path);
    }
    bool Exists(const std::filesystem::path& path) override { return journal_.base_.Exists(path); }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        journal_.base_.Rename(from, to);
    }
    void Remove(const std::filesystem::path& path) override { journal_.base_.Remove(path); }
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        return journal_.base_.ListFolder(folder);
    }
    void SyncFolder(const std::filesystem::path& folder) override { journal_.base_.SyncFolder(folder); }
    std::filesystem::path RealPath(const std::filesystem::path& path) override { return journal_.base_.RealPath(path); }

private:
    Journal& journal_;
};

Journal::Journal(FileLayer& files, std::filesystem::path journalPath, std::size_t syncThreshold)
    : base_(files), path_(std::move(journalPath)), layer_(std::make_unique<Layer>(*this)), syncThreshold_(syncThreshold)
{
}

Journal::~Journal() = default;

FileLayer& Journal::Files() { return *layer_; }

void Journal::SyncFiles()
{
    for (JournaledFile* file : files_)
        file->Sync();
}

void Journal::Register(JournaledFile* file) { files_.push_back(file); }

void Journal::Unregister(JournaledFile* file)
{
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
    participants_.erase(std::remove(participants_.begin(), participants_.end(), file), participants_.end());
}

void Journal::Begin()
{
    if (active_)
        throw Error("A transaction is already running on this table");
    participants_ = files_;
    participantPaths_.clear();
    for (JournaledFile* file : participants_)
        participantPaths_.push_back(file->Path());
    std::string header(kMagic, sizeof kMagic);
    AppendU32(header, static_cast<std::uint32_t>(participants_.size()));
    for (std::uint32_t i = 0; i < participants_.size(); ++i) {
        participants_[i]->StartTransaction(i);
        AppendU64(header, participants_[i]->OriginalSize());
        AppendU16(header, static_cast<std::uint16_t>(participants_[i]->Name().size()));
        header += participants_[i]->Name();
    }
    AppendU32(header, Crc32(header.data() + sizeof kMagic, header.size() - sizeof kMagic));
    journal_ = base_.Open(path_, OpenMode::CreateTruncate);
    try {
        journal_->WriteAt(0, header.data(), header.size());
        journal_->Sync();
        base_.SyncFolder(path_.parent_path());
    } catch (const Error&) {
        // No file has changed yet: a journal left here (a full disk, say) would
        // only stand in the way of the next open.
        journal_.reset();
        try {
            base_.Remove(path_);
        } catch (const Error&) {
            // Then the header is torn or absent, and the next open removes it.
        }
        throw;
    }
    journalSize_ = header.size();
    unsynced_.clear();
    heldBytes_ = 0;
    active_ = true;
}

void Journal::NoteHeldBytes(std::size_t bytes)
{
    heldBytes_ += bytes;
    if (heldBytes_ + unsynced_.size() > syncThreshold_)
        SyncPoint();
}

void Journal::SyncPoint()
{
    if (!unsynced_.empty()) {
        journal_->WriteAt(journalSize_, unsynced_.data(), unsynced_.size());
        journal_->Sync();
        journalSize_ += unsynced_.size();
        unsynced_.clear();
    }
    for (JournaledFile* file : participants_)
        file->ApplyHeld();
    heldBytes_ = 0;
}

void Journal::Commit()
{
    if (!active_)
        throw Error("No transaction is running on this table");
    SyncPoint();
    for (JournaledFile* file : participants_)
        file->Sync();
    journal_.reset();
    base_.Remove(path_);
    active_ = false;
    for (JournaledFile* file : participants_)
        file->EndTransaction();
    participants_.clear();
    base_.SyncFolder(path_.parent_path());
}

void Journal::Rollback()
{
    if (!active_)
        throw Error("No transaction is running on this table");
    active_ = false;
    unsynced_.clear();
    for (JournaledFile* file : participants_)
        file->EndTransaction();
    participants_.clear();
    journal_.reset();
    Recover(base_, path_, participantPaths_);
}

bool Journal::MayHoldChanges(FileLayer& files, const std::filesystem::path& journalPath)
{
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    return ReadJournalHeader(*journal).has_value();
}

bool Journal::Recover(FileLayer& files, const std::filesystem::path& journalPath,
                      const std::vector<std::filesystem::path>& tableFiles)
{
    if (!files.Exists(journalPath))
        return false;
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    if (auto header = ReadJournalHeader(*journal)) {
        const std::string refusal = "Cannot undo the unfinished changes recorded in " + journalPath.string() + ": ";
        const std::vector<JournaledName>& names = header->first;
        std::vector<const std::filesystem::path*> paths;
        std::vector<std::unique_ptr<File>> targets;
        std::vector<std::uint64_t> sizes;
        for (const JournaledName& entry : names)
            paths.push_back(TableFileNamed(tableFiles, entry.name));
        const std::vector<JournalEntry> entries = ReadEntries(*journal, header->second);
        CheckJournalFits(names, paths, entries, std::vector<std::uint64_t>(names.size(), UINT64_MAX), refusal);
        for (const std::filesystem::path* path : paths) {
            if (!files.Exists(*path))
                throw JournalRefused(refusal + "the file " + path->filename().string() + " is missing");
            targets.push_back(files.Open(*path, OpenMode::ReadWrite));
            sizes.push_back(targets.back()->Size());
        }
        CheckJournalFits(names, paths, entries, sizes, refusal);
        std::string bytes;
        for (const JournalEntry& entry : entries) {
            bytes.resize(entry.length);
            journal->ReadAt(entry.at, bytes.data(), bytes.size());
            targets[entry.file]->WriteAt(entry.offset, bytes.data(), bytes.size());
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (targets[i]->Size() > names[i].originalSize)
                targets[i]->Truncate(names[i].originalSize);
            targets[i]->Sync();
        }
    }
    journal.reset();
    files.Remove(journalPath);
    files.SyncFolder(journalPath.parent_path());
    return true;
}

}  // namespace korvel::dbase
