#pragma once

// The production index (.mdx) of one table: its tags, look-ups through a tag,
// and keeping every tag true when records are appended or changed.
//
// Ownership: an MdxIndex owns its File. Records are passed as the table's raw
// record bytes (deletion flag at byte 0, fields at their FieldDescriptor offsets,
// text in the table's code page); the index computes each tag's key from them.
// Errors are thrown as korvel::Error with a message naming the file or tag; a
// damaged file reads "Corrupted index file NAME.MDX: <what>" and is never read
// past its end. Changes are held in memory (every block read or changed stays
// cached) and written by Flush(); a Flush() that fails leaves the file to the
// table's recovery (the file layer's journal). After a write call has thrown,
// drop the object instead of flushing it. Destroying it writes nothing.
//
// What a tag keeps, as dBASE does: every record's key, deleted records included,
// except records its FOR clause leaves out; in a unique tag only the first record
// of each key. Equal keys are in record order. Keys are ordered byte by byte;
// only drivers known to sort that way may be written (see collation.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/file_layer.h"
#include "dbase/index_tags.h"

namespace korvel::dbase {

// A day of the calendar, as index headers record it.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

class MdxIndex {
public:
    virtual ~MdxIndex() = default;

    // Opens an existing index for a table with these fields and language driver byte.
    // Reads the file header and every tag header; a damaged header throws
    // ("Corrupted index file NAME.MDX: ..."). `today` is the date the header gets
    // when the index changes (empty: the system's local date).
    static std::unique_ptr<MdxIndex> Open(FileLayer& files, const std::filesystem::path& path,
                                          const std::vector<FieldDescriptor>& fields,
                                          std::uint8_t languageDriver, bool writable,
                                          std::optional<CalendarDate> today = std::nullopt);

    // Creates a new index file with these tags for an empty table, and opens it for
    // writing. A tag name, expression or FOR clause the engine cannot keep throws,
    // and no file is made. Blocks of 1024 bytes.
    static std::unique_ptr<MdxIndex> Create(FileLayer& files, const std::filesystem::path& path,
                                            const std::vector<FieldDescriptor>& fields,
                                            std::uint8_t languageDriver, const std::vector<TagSpec>& tags,
                                            std::optional<CalendarDate> today = std::nullopt);

    virtual const std::vector<TagInfo>& Tags() const = 0;

    // Why this index may not be written, or empty when it may be:
    //   "Cannot update index NAME.MDX: tag CODE (SOUNDEX(CODE)) cannot be kept up to date: unknown function SOUNDEX()"
    //   "Cannot update index NAME.MDX: the sort order of language driver 0x58 is not known"
    virtual std::optional<std::string> WriteRefusal() const = 0;

    // The first fault in the file's structure, or empty: every tag's nodes
    // inside the file, all leaves at one depth, no page reached twice (by one
    // tag, by two, as a tag header, or as a node on the free-node list). The
    // first write call checks this, and throws "Corrupted index file ..."
    // without changing anything when there is a fault.
    virtual std::optional<std::string> StructureFault() const = 0;

    // Record numbers (1-based) whose key in `tag` (any letter case) equals the key
    // that `record` gives, in tag order. Deleted records are the caller's to skip.
    // Throws for an unknown tag or one whose key expression is not understood.
    virtual std::vector<std::uint32_t> FindEqual(std::string_view tag, std::string_view record) const = 0;

    // The key `record` gives in `tag` (any letter case), as the tag stores it.
    // Throws for an unknown tag or one whose key expression is not understood.
    virtual std::string KeyOf(std::string_view tag, std::string_view record) const = 0;

    // Every record number of `tag` in key order (also for tags the engine cannot keep).
    virtual std::vector<std::uint32_t> RecordsInOrder(std::string_view tag) const = 0;

    // True when appending `record` (or changing record `recordNumber` to it; 0 for
    // an append) would put a second equal key into a unique tag. Given the record's
    // `before` image, a tag whose key the change leaves alone never counts (a later
    // duplicate that dBASE left out of the tag may still be edited).
    virtual bool WouldViolateUnique(std::uint32_t recordNumber, std::string_view record,
                                    std::optional<std::string_view> before = std::nullopt) const = 0;

    // Keep every tag true for an appended record, and for a record changed from
    // `before` to `after`. Keys equal before and after are left in place. Throw,
    // changing nothing, when the index is read-only or WriteRefusal() says why not.
    virtual void InsertRecord(std::uint32_t recordNumber, std::string_view record) = 0;
    virtual void UpdateRecord(std::uint32_t recordNumber, std::string_view before, std::string_view after) = 0;

    // Writes the changed blocks (tag headers with their counters among them), then
    // the file header's page count, free-node list and date of last update.
    virtual void Flush() = 0;
};

}  // namespace korvel::dbase
