// Index upkeep: opening the production index and the active tag, look-ups
// through it, and keeping every tag true for a posted record.

#include "common/error.h"
#include "dbase/dbf_table.h"
#include "dbase/table_names.h"

namespace korvel::dbase {

std::vector<std::uint32_t> DbfTable::RecordsInOrder() const
{
    std::vector<char> flags = DeletionFlags();
    std::vector<std::uint32_t> records;
    // Record numbers the index gives outside the deletion flags' range count as not live, as do
    // records marked '*'.
    auto live = [&](std::uint32_t record) { return record >= 1 && record <= flags.size() && flags[record - 1] != '*'; };
    if (!activeTag_.empty()) {
        for (std::uint32_t record : index_->RecordsInOrder(activeTag_))
            if (live(record))
                records.push_back(record);
    } else {
        // Without an active tag the order is physical record order.
        for (std::uint32_t record = 1; record <= records_.Count(); ++record)
            if (live(record))
                records.push_back(record);
    }
    return records;
}

std::vector<std::uint32_t> DbfTable::FindByActiveKey() const
{
    // The key is taken from the edit buffer, so an edit must be open and its key columns set
    // first.
    RequireEdit();
    if (activeTag_.empty())
        throw Error("Table " + name_ + " has no active index to search");
    std::vector<std::uint32_t> records;
    // Deleted records and numbers beyond the record count are dropped from the index's matches.
    for (std::uint32_t record : index_->FindEqual(activeTag_, edit_))
        if (record >= 1 && record <= records_.Count() && !IsDeleted(record))
            records.push_back(record);
    return records;
}

std::string DbfTable::PendingKey() const
{
    RequireEdit();
    if (activeTag_.empty())
        throw Error("Table " + name_ + " has no active index to search");
    return index_->KeyOf(activeTag_, edit_);
}

void DbfTable::OpenIndex(std::string_view requestedTag)
{
    // Copied because the caller may pass a view of activeTag_, which is cleared below.
    const std::string indexTag(requestedTag);  // may view activeTag_, which is cleared below
    if (header_.productionIndex) {
        std::string wanted = CompanionFileName(dataPath_.filename().string(), "mdx");
        std::optional<std::filesystem::path> path = FindFileIgnoringCase(files_, folder_, wanted);
        if (!path)
            throw Error("The production index " + (folder_ / wanted).string() + " of table " + name_ +
                        " is missing (the table's header says it has one)");
        bool writable = access_ == Access::ReadWrite;
        index_ = MdxIndex::Open(Layer(), *path, header_.fields, header_.languageDriver, writable);
        // Both checks run only when writing, so a damaged index can still be opened read-only.
        if (writable) {
            if (std::optional<std::string> refusal = index_->WriteRefusal())
                throw Error("Cannot write to " + name_ + ": " + *refusal);
            // Checked before anything is written, so that a refusal changes nothing.
            if (std::optional<std::string> fault = index_->StructureFault())
                throw Error("The index of " + name_ + " is damaged (" + path->filename().string() + ": " +
                            *fault + "); it cannot be written until it is rebuilt");
        }
    }
    // Cleared before the search, so a failed look-up leaves no tag active.
    activeTag_.clear();
    if (indexTag.empty())
        return;
    if (!index_)
        throw Error("Index tag " + std::string(indexTag) + " not found: table " + name_ +
                    " has no production index");
    // The name is stored as the index spells it; when more than one tag matches case-blind, the
    // last one wins.
    for (const TagInfo& tag : index_->Tags())
        if (SameNameIgnoringCase(tag.name, indexTag))
            activeTag_ = tag.name;
    if (activeTag_.empty())
        throw Error("Index tag " + std::string(indexTag) + " not found in table " + name_);
}

void DbfTable::RefuseKeyViolation(std::uint32_t record, bool appending) const
{
    // An append passes record 0 and no old bytes; an edit passes its record and `before_`, so the
    // index can ignore the record's own current key.
    if (index_ && (appending ? index_->WouldViolateUnique(0, edit_)
                             : index_->WouldViolateUnique(record, edit_, std::string_view(before_))))
        throw Error("Key violation: table " + name_ + " already holds a record with this key in a unique index");
}

void DbfTable::KeepIndexForAppended(std::uint32_t record)
{
    if (index_)
        index_->InsertRecord(record, edit_);
}

void DbfTable::KeepIndexForChanged(std::uint32_t record)
{
    // Passes both old and new bytes so the index can replace the old key with the new one.
    if (index_)
        index_->UpdateRecord(record, before_, edit_);
}

}  // namespace korvel::dbase
