#include "dbase/table_journal.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <random>

#include "common/error.h"
#include "dbase/journal_recovery.h"
#include "dbase/kept_change.h"

namespace korvel::dbase {
namespace {

// Pending entries are written to the journal file (unsynced) once this many bytes gather.
constexpr std::size_t kPendingWrite = 1u << 20;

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

std::uint64_t NewJournalId()
{
    std::random_device device;
    std::uint64_t id = (std::uint64_t{device()} << 32) ^ device() ^
                       static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return id == 0 ? 1 : id;
}

}  // namespace

// A file whose writes inside its size at Begin() are held until the commit.
class Journal::JournaledFile final : public File {
public:
    JournaledFile(std::unique_ptr<File> base, Journal& journal, std::filesystem::path path)
        : base_(std::move(base)), journal_(journal), path_(std::move(path)), name_(path_.filename().string()),
          originals_(*base_)
    {
        journal_.Register(this);
    }
    ~JournaledFile() override { journal_.Unregister(this); }
    JournaledFile(const JournaledFile&) = delete;
    JournaledFile& operator=(const JournaledFile&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    File& Base() { return *base_; }

    journal::FileAtStart StartTransaction(std::uint32_t number)
    {
        number_ = number;
        originals_ = journal::WindowReader(*base_);
        originalSize_ = logicalSize_ = cutFrom_ = base_->Size();
        saved_.Clear();
        held_.clear();
        journal::FileAtStart start{name_, originalSize_, base_->ModificationTime(), {}};
        start.head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(originalSize_, journal::kHeadLength)));
        start.head.resize(base_->ReadAt(0, start.head.data(), start.head.size()));
        return start;
    }

    void EndTransaction()
    {
        saved_.Clear();
        held_.clear();
    }

    // Adds an A entry for every held piece, in order of offset, and zeros for
    // what a cut and a regrowth left unwritten inside the size at Begin().
    void WriteAfterEntries()
    {
        const std::uint64_t end = std::min(originalSize_, logicalSize_);
        std::string bytes;
        auto zeros = [&](std::uint64_t from, std::uint64_t to) {
            SaveOriginal(from, to, nullptr);
            for (std::uint64_t at = from; at < to;) {
                const std::uint64_t length = std::min<std::uint64_t>(to - at, journal::kLongestEntry);
                journal_.AddEntry(journal::EntryKind::After, number_, at, std::string(length, '\0'));
                at += length;
            }
        };
        std::uint64_t at = cutFrom_;
        for (const auto& [offset, piece] : held_) {
            if (offset >= end)
                break;
            if (offset > at && at < end)
                zeros(at, std::min(offset, end));
            bytes.resize(piece.length);
            ReadPiece(piece, 0, bytes.data(), piece.length);
            journal_.AddEntry(journal::EntryKind::After, number_, offset, bytes);
            at = std::max(at, offset + piece.length);
        }
        if (at < end)
            zeros(at, end);
    }

    journal::FileSizes Sizes() { return {base_->Size(), logicalSize_}; }

    std::uint64_t Size() override { return journal_.Active() ? logicalSize_ : base_->Size(); }

    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        if (!journal_.Active())
            return base_->ReadAt(offset, data, size);
        if (offset >= logicalSize_)
            return 0;
        const std::uint64_t end = std::min<std::uint64_t>(offset + size, logicalSize_);
        const std::size_t count = static_cast<std::size_t>(end - offset);
        char* out = static_cast<char*>(data);
        // The file's own bytes up to a cut, zeros where a cut left none, and
        // what lies past the size at Begin(); then what is held over them.
        std::size_t got = 0;
        if (offset < cutFrom_)
            got = base_->ReadAt(offset, out, static_cast<std::size_t>(std::min(end, cutFrom_) - offset));
        std::memset(out + got, 0, count - got);
        if (end > originalSize_) {
            const std::uint64_t outside = std::max(offset, originalSize_);
            base_->ReadAt(outside, out + (outside - offset), static_cast<std::size_t>(end - outside));
        }
        auto it = held_.upper_bound(offset);
        if (it != held_.begin())
            --it;
        for (; it != held_.end() && it->first < end; ++it) {
            const std::uint64_t start = std::max(offset, it->first);
            const std::uint64_t stop = std::min(end, it->first + it->second.length);
            if (start < stop)
                ReadPiece(it->second, start - it->first, out + (start - offset), static_cast<std::size_t>(stop - start));
        }
        return count;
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
        if (!journal_.Active()) {
            base_->Truncate(size);
            return;
        }
        if (size < originalSize_) {
            // What is cut off needs no keeping: the commit cuts it, recovery
            // before the commit point never wrote there. Bytes written there
            // again are kept as any other overwrite is.
            DropHeldFrom(size);
            cutFrom_ = std::min(cutFrom_, size);
            base_->Truncate(originalSize_);
        } else {
            base_->Truncate(size);
        }
        logicalSize_ = size;
    }

    // True when the transaction cut the file below its size at Begin().
    bool Cut() const { return cutFrom_ < originalSize_; }

    // Inside a transaction only what lies past the size at Begin() is in the
    // file; held bytes become durable through the journal at the commit.
    void Sync() override { base_->Sync(); }

    std::int64_t ModificationTime() override { return base_->ModificationTime(); }
    void SetModificationTime(std::int64_t time) override { base_->SetModificationTime(time); }
    bool TryLock(bool exclusive) override { return base_->TryLock(exclusive); }
    void Unlock() override { base_->Unlock(); }
    bool TryLockContents(bool exclusive) override { return base_->TryLockContents(exclusive); }
    void UnlockContents() override { base_->UnlockContents(); }

    // Puts every held piece in memory aside in the journal.
    void PutHeldAside()
    {
        for (auto& [offset, piece] : held_) {
            if (piece.bytes.empty())
                continue;
            piece.asideAt = journal_.PutAside(number_, offset, piece.bytes);
            piece.bytes = std::string();
        }
    }

private:
    // New bytes of [offset, offset + length): in memory, or put aside in the journal at `asideAt`.
    struct Piece {
        std::uint32_t length = 0;
        std::string bytes;  // empty when put aside
        std::uint64_t asideAt = 0;
    };

    void ReadPiece(const Piece& piece, std::uint64_t from, char* out, std::size_t size)
    {
        if (!piece.bytes.empty())
            std::memcpy(out, piece.bytes.data() + from, size);
        else if (journal_.ReadAside(piece.asideAt + from, out, size) != size)
            throw Error("Cannot read back the journal " + journal_.path_.string());
    }

    // `current`: what the file holds at [offset, offset + size) now, when the caller knows it.
    void Write(std::uint64_t offset, const void* data, std::size_t size, const char* current)
    {
#ifndef NDEBUG
        // `current` becomes a B entry: wrong bytes would be put back by an undo.
        if (current != nullptr) {
            std::string seen(size, '\0');
            seen.resize(ReadAt(offset, seen.data(), size));
            assert(seen.size() == size && std::memcmp(seen.data(), current, size) == 0 &&
                   "Overwrite() was handed bytes the file does not hold");
        }
#endif
        if (!journal_.Active()) {
            base_->WriteAt(offset, data, size);
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        const std::uint64_t end = offset + size;
        if (offset < originalSize_) {
            const std::uint64_t inside = std::min(end, originalSize_);
            // Bytes in a cut part had no original left to read; zeros stand there now.
            SaveOriginal(offset, inside, current);
            Hold(offset, bytes, static_cast<std::size_t>(inside - offset));
        }
        if (end > originalSize_) {
            const std::uint64_t outside = std::max(offset, originalSize_);
            base_->WriteAt(outside, bytes + (outside - offset), static_cast<std::size_t>(end - outside));
        }
        logicalSize_ = std::max(logicalSize_, end);
    }

    // Adds B entries for the bytes of [start, end) that have none yet: what
    // the file held there at Begin(), which nothing has overwritten since.
    void SaveOriginal(std::uint64_t start, std::uint64_t end, const char* current)
    {
        saved_.ForEachGap(start, end, [&](std::uint64_t gapStart, std::uint64_t gapEnd) {
            for (std::uint64_t at = gapStart; at < gapEnd;) {
                const std::size_t length =
                    static_cast<std::size_t>(std::min<std::uint64_t>(gapEnd - at, journal::kLongestEntry));
                if (current != nullptr && at < cutFrom_) {
                    journal_.AddEntry(journal::EntryKind::Before, number_, at, std::string_view(current + (at - start), length));
                } else {
                    // Inside the size at Begin() the file's own bytes never change before the commit.
                    const std::string_view original = originals_.Read(at, length);
                    if (original.size() != length)
                        throw Error("Cannot read " + path_.string() + " to keep what a change overwrites");
                    journal_.AddEntry(journal::EntryKind::Before, number_, at, original);
                }
                at += length;
            }
        });
        saved_.Add(start, end);
    }

    // Holds new bytes, replacing what they cover of earlier held ones.
    void Hold(std::uint64_t offset, const char* bytes, std::size_t size)
    {
        const std::uint64_t end = offset + size;
        auto it = held_.upper_bound(offset);
        if (it != held_.begin() && std::prev(it)->first + std::prev(it)->second.length > offset)
            --it;
        while (it != held_.end() && it->first < end) {
            const std::uint64_t start = it->first;
            const std::uint64_t stop = start + it->second.length;
            if (start < offset && stop > end) {
                // The new bytes lie inside this piece: split it around them.
                Piece tail = Slice(it->second, end - start, stop - end);
                it->second = Slice(it->second, 0, offset - start);
                held_.emplace(end, std::move(tail));
                break;
            }
            if (start < offset) {
                it->second = Slice(it->second, 0, offset - start);
                ++it;
            } else if (stop > end) {
                Piece tail = Slice(it->second, end - start, stop - end);
                held_.erase(it);
                held_.emplace(end, std::move(tail));
                break;
            } else {
                it = held_.erase(it);
            }
        }
        held_.emplace(offset, Piece{static_cast<std::uint32_t>(size), std::string(bytes, size), 0});
        journal_.NoteHeldBytes(size);
    }

    void DropHeldFrom(std::uint64_t size)
    {
        auto it = held_.lower_bound(size);
        if (it != held_.begin() && std::prev(it)->first + std::prev(it)->second.length > size) {
            auto before = std::prev(it);
            before->second = Slice(before->second, 0, size - before->first);
        }
        held_.erase(it, held_.end());
    }

    static Piece Slice(const Piece& piece, std::uint64_t from, std::uint64_t length)
    {
        Piece part;
        part.length = static_cast<std::uint32_t>(length);
        if (piece.bytes.empty())
            part.asideAt = piece.asideAt + from;
        else
            part.bytes = piece.bytes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
        return part;
    }

    std::unique_ptr<File> base_;
    Journal& journal_;
    std::filesystem::path path_;
    std::string name_;
    journal::WindowReader originals_;  // the file's bytes inside its size at Begin(), as they were then
    std::uint32_t number_ = 0;
    std::uint64_t originalSize_ = 0;  // the size at Begin()
    std::uint64_t logicalSize_ = 0;   // the size the file will have
    std::uint64_t cutFrom_ = 0;       // below the size at Begin(): where a Truncate() cut the file
    RangeSet saved_;                  // bytes with a B entry
    std::map<std::uint64_t, Piece> held_;  // inside the size at Begin(), not overlapping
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
    PathKind KindOf(const std::filesystem::path& path) override { return journal_.base_.KindOf(path); }
    bool CreateFolder(const std::filesystem::path& folder) override { return journal_.base_.CreateFolder(folder); }
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        return journal_.base_.RemoveEmptyFolder(folder);
    }
    void SyncFolder(const std::filesystem::path& folder) override { journal_.base_.SyncFolder(folder); }
    std::filesystem::path RealPath(const std::filesystem::path& path) override { return journal_.base_.RealPath(path); }

private:
    Journal& journal_;
};

Journal::Journal(FileLayer& files, std::filesystem::path journalPath, std::size_t heldLimit)
    : base_(files), path_(std::move(journalPath)), layer_(std::make_unique<Layer>(*this)), heldLimit_(heldLimit)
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
    journal::Header header;
    header.id = NewJournalId();
    for (std::uint32_t i = 0; i < participants_.size(); ++i) {
        participantPaths_.push_back(participants_[i]->Path());
        header.files.push_back(participants_[i]->StartTransaction(i));
    }
    const std::string bytes = journal::EncodeHeader(header);
    journal_ = base_.Open(path_, OpenMode::CreateTruncate);
    try {
        journal_->WriteAt(0, bytes.data(), bytes.size());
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
    asideReader_ = std::make_unique<journal::WindowReader>(*journal_);
    journalSize_ = bytes.size();
    entryCount_ = 0;
    pending_.clear();
    heldBytes_ = 0;
    active_ = true;
}

void Journal::AddEntry(journal::EntryKind kind, std::uint32_t file, std::uint64_t offset, std::string_view bytes)
{
    journal::AppendEntry(pending_, kind, file, offset, bytes);
    ++entryCount_;
    if (pending_.size() >= kPendingWrite)
        WritePending();
}

std::uint64_t Journal::PutAside(std::uint32_t file, std::uint64_t offset, std::string_view bytes)
{
    // The bytes lie after the entry's head, counted from where the pending entries will be written.
    const std::uint64_t at = journalSize_ + pending_.size() + journal::kEntryHeadLength;
    AddEntry(journal::EntryKind::Spilled, file, offset, bytes);
    return at;
}

std::size_t Journal::ReadAside(std::uint64_t at, char* data, std::size_t size)
{
    if (at >= journalSize_) {
        // Still among the pending entries.
        const std::size_t from = static_cast<std::size_t>(at - journalSize_);
        std::memcpy(data, pending_.data() + from, size);
        return size;
    }
    const std::string_view bytes = asideReader_->Read(at, size);
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
}

void Journal::NoteHeldBytes(std::size_t bytes)
{
    heldBytes_ += bytes;
    if (heldBytes_ > heldLimit_) {
        for (JournaledFile* file : participants_)
            file->PutHeldAside();
        heldBytes_ = 0;
    }
}

void Journal::WritePending()
{
    if (!pending_.empty()) {
        journal_->WriteAt(journalSize_, pending_.data(), pending_.size());
        journalSize_ += pending_.size();
        pending_.clear();
    }
}

void Journal::Commit(const journal::AfterCommit& after)
{
    if (!active_)
        throw Error("No transaction is running on this table");
    // An undo puts back what a change overwrote; what it cut off is not kept.
    if (!after.keepAs.empty())
        for (JournaledFile* file : participants_)
            if (file->Cut())
                throw Error("A change that cuts " + file->Name() + " short cannot be kept for undoing it");
    // 4. What lies past the old ends is made durable, then the change in the journal.
    for (JournaledFile* file : participants_)
        file->Base().Sync();
    journal::CommitRecord record;
    for (JournaledFile* file : participants_) {
        file->WriteAfterEntries();
        record.sizes.push_back(file->Sizes());
    }
    record.entriesBefore = entryCount_;
    record.after = after;
    pending_ += journal::EncodeCommit(record);
    WritePending();
    journal_->Sync();  // the commit point

    // 5 and 6: from here on the change is the journal's. A failure is tried
    // once more the way recovery would; what still fails, the next open finishes.
    const std::vector<std::filesystem::path> paths = participantPaths_;
    EndTransaction();
    try {
        FinishCommittedJournal(base_, path_, paths);
    } catch (const Error&) {
        RecoverJournal(base_, path_, paths);
    }
}

void Journal::EndTransaction()
{
    active_ = false;
    for (JournaledFile* file : participants_)
        file->EndTransaction();
    participants_.clear();
    asideReader_.reset();
    journal_.reset();
    pending_.clear();
    heldBytes_ = 0;
}

void Journal::Rollback()
{
    if (!active_)
        throw Error("No transaction is running on this table");
    WritePending();
    const std::vector<std::filesystem::path> paths = participantPaths_;
    EndTransaction();
    Recover(base_, path_, paths);
}

bool Journal::MayHoldChanges(FileLayer& files, const std::filesystem::path& journalPath)
{
    std::unique_ptr<File> journal = files.Open(journalPath, OpenMode::ReadOnly);
    return JournalHoldsChanges(*journal, journalPath.string());
}

bool Journal::Recover(FileLayer& files, const std::filesystem::path& journalPath,
                      const std::vector<std::filesystem::path>& tableFiles)
{
    return RecoverJournal(files, journalPath, tableFiles);
}

}  // namespace korvel::dbase
