// Writing: posting the edit buffer (memos, record, header), flushing what is
// gathered, and transactions (table_journal.h has their steps).

#include <cstring>

#include "common/error.h"
#include "dbase/contents_lock.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/dbf_table.h"

namespace korvel::dbase {
namespace {

// Eight bytes a step from either end.
ChangedSpan FindChangedSpan(std::string_view after, std::string_view before)
{
    auto equalWords = [&](std::size_t at) { return std::memcmp(after.data() + at, before.data() + at, 8) == 0; };
    ChangedSpan span{0, after.size()};
    while (span.first + 8 <= span.end && equalWords(span.first))
        span.first += 8;
    while (span.first < span.end && after[span.first] == before[span.first])
        ++span.first;
    while (span.end >= span.first + 8 && equalWords(span.end - 8))
        span.end -= 8;
    while (span.end > span.first && after[span.end - 1] == before[span.end - 1])
        --span.end;
    return span;
}

}  // namespace

void DbfTable::Post()
{
    RequireEdit();
    RequireWritable();
    bool appending = mode_ == EditMode::Append;
    std::uint32_t record = appending ? records_.Count() + 1 : editRecord_;
    RefuseKeyViolation(record, appending);
    WriteMemos();
    if (appending) {
        AssignAutoIncrements();
        KeepIndexForAppended(record);
        records_.Append(edit_);
    } else if (ChangedSpan changed = FindChangedSpan(edit_, before_); changed.first < changed.end) {
        OverwriteRecord(record, changed);
        KeepIndexForChanged(record);
    } else {
        EndEdit();
        return;
    }
    headerDirty_ = true;
    unsynced_ = true;
    EndEdit();
}

void DbfTable::BeginTransaction()
{
    RequireWritable();
    if (life_ == Life::InTransaction)
        throw Error("A transaction is already running on this table");
    FlushWrites();
    try {
        journal_->Begin();
    } catch (...) {
        // A journal left half made would be undone at the next open, so no
        // write may follow it: the table must be opened again.
        Enter(Life::Broken);
        throw;
    }
    Enter(Life::InTransaction);
}

void DbfTable::Commit(const KeepChange& keep)
{
    RequireTransaction();
    FlushWrites();
    // No reader may see the files while the change is written into them.
    if (!WaitForContentsLock(*dbf_, true))
        throw Error("Table " + name_ + " is being read by another program or table; try again when it has "
                    "finished");
    try {
        journal_->Commit({keep.keepAs, keep.predecessor, {}, {}});
    } catch (...) {
        dbf_->UnlockContents();
        // Past the commit point the journal belongs to the next open, which finishes the change.
        if (!journal_->Active())
            Enter(Life::Broken);
        throw;
    }
    dbf_->UnlockContents();
    Enter(Life::Writable);
    unsynced_ = false;
}

void DbfTable::Rollback()
{
    RequireTransaction();
    EndEdit();
    // The index and memo objects hold state of the undone writes: drop them
    // first (anything they write now is undone too), then read everything anew.
    Enter(Life::Broken);
    index_.reset();
    memo_.reset();
    records_.Reset(nullptr, name_, 0, 1, 0);  // the gathered records are dropped
    journal_->Rollback();
    headerDirty_ = false;
    autoIncrementDirty_ = false;
    ReadStructure(activeTag_);
    Enter(Life::Writable);
}

void DbfTable::WriteMemos()
{
    for (std::size_t i = 0; i < memoChanges_.size(); ++i) {
        MemoChange& change = memoChanges_[i];
        if (!change.assigned)
            continue;
        const FieldDescriptor& field = header_.fields[i];
        char* pointer = edit_.data() + field.offset;
        std::optional<std::uint32_t> current = ParseMemoBlock(std::string_view(pointer, field.length));
        if (change.text.empty()) {
            std::memset(pointer, ' ', field.length);
            continue;
        }
        if (current && *current != 0 && memo_->Read(*current) == change.text)
            continue;
        FormatMemoBlock(memo_->Append(change.text), pointer);
    }
}

void DbfTable::AssignAutoIncrements()
{
    for (std::size_t i : autoIncrementFields_) {
        char* next = rawHeader_.data() + header_.descriptorOffsets[i] + dbf::kLevel7Descriptor.autoIncrement;
        std::uint32_t value = ReadU32(next);
        EncodeLevel7Long(static_cast<std::int32_t>(value), edit_.data() + header_.fields[i].offset);
        PutU32(next, value + 1);
        autoIncrementDirty_ = true;
    }
}

void DbfTable::OverwriteRecord(std::uint32_t record, ChangedSpan changed)
{
    records_.Overwrite(record, changed.first, changed.end - changed.first, edit_.data() + changed.first,
                       before_.data() + changed.first);
}

void DbfTable::FlushWrites()
{
    records_.WriteGathered();
    if (memo_)
        memo_->Flush();
    if (index_)
        index_->Flush();
    if (autoIncrementDirty_) {
        for (std::size_t i : autoIncrementFields_) {
            std::size_t at = header_.descriptorOffsets[i] + dbf::kLevel7Descriptor.autoIncrement;
            dbf_->WriteAt(at, rawHeader_.data() + at, 4);
        }
        autoIncrementDirty_ = false;
    }
    if (headerDirty_) {
        std::array<char, 7> bytes = DateAndCount(today_, records_.Count());
        dbf_->WriteAt(dbf::kUpdated, bytes.data(), bytes.size());
        std::memcpy(rawHeader_.data() + dbf::kUpdated, bytes.data(), bytes.size());
        headerDirty_ = false;
    }
}

}  // namespace korvel::dbase
