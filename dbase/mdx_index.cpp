/*
 * Opens, checks, updates and creates a multi-tag index file in which each tag keeps its own tree
 * of keys computed from records by dBASE expressions. MdxFile reads and validates the file header,
 * builds a PageStore over the blocks and one Tag per tag-table entry, and decides at open time
 * whether writing must be refused. Reads go straight to a tag's entries. InsertRecord and
 * UpdateRecord first pass RequireWritable and compute every tag's key before touching any tree;
 * Flush then writes tag headers, pages and the file header in that order. Create plans and
 * validates every tag, lays the whole new file out in memory, writes it, and opens it through the
 * same constructor.
 */
#include "dbase/mdx_index.h"

#include <algorithm>
#include <ctime>

#include "common/error.h"
#include "common/local_time.h"
#include "dbase/collation.h"
#include "dbase/key_expression.h"
#include "dbase/mdx_key.h"
#include "dbase/mdx_layout.h"
#include "dbase/mdx_pages.h"
#include "dbase/mdx_tag.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

using namespace mdx;

// tm_year counts from 1900 and tm_mon from 0, hence the offsets.
CalendarDate LocalToday()
{
    const std::time_t now = std::time(nullptr);
    const std::tm local = LocalTime(now);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Stores the year as an offset from 1900 clamped into one byte, then month and day as given.
void PutDate(std::uint8_t* p, const CalendarDate& date)
{
    p[0] = static_cast<std::uint8_t>(std::clamp(date.year - 1900, 0, 255));
    p[1] = static_cast<std::uint8_t>(date.month);
    p[2] = static_cast<std::uint8_t>(date.day);
}

// Reads a fixed-size name field up to its first NUL or its end, then drops trailing blanks; an
// all-blank field yields an empty name because npos + 1 wraps to 0.
std::string NameAt(const std::uint8_t* p, std::size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(p);
    std::string name(begin, std::find(begin, begin + size, '\0'));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// header_ holds the file's header bytes for the life of the object and is rewritten in place by
// Flush. tags_ and infos_ run in tag-table order, so index i means the same tag in both and in the
// result of KeysOf.
class MdxFile final : public MdxIndex {
public:
    MdxFile(std::unique_ptr<File> file, std::string fileName, const std::vector<FieldDescriptor>& fields,
            std::uint8_t languageDriver, bool writable, CalendarDate today);

    const std::vector<TagInfo>& Tags() const override { return infos_; }
    std::optional<std::string> WriteRefusal() const override { return refusal_; }
    std::optional<std::string> StructureFault() const override;
    std::vector<std::uint32_t> FindEqual(std::string_view tag, std::string_view record) const override;
    std::string KeyOf(std::string_view tag, std::string_view record) const override;
    std::vector<std::uint32_t> RecordsInOrder(std::string_view tag) const override;
    bool WouldViolateUnique(std::uint32_t recordNumber, std::string_view record,
                            std::optional<std::string_view> before) const override;
    void InsertRecord(std::uint32_t recordNumber, std::string_view record) override;
    void UpdateRecord(std::uint32_t recordNumber, std::string_view before, std::string_view after) override;
    void Flush() override;

private:
    const Tag& FindTag(std::string_view name) const;
    void RequireWritable(std::uint32_t recordNumber) const;
    // Each tag's key for `record`, or none where its FOR clause leaves the record out.
    std::vector<std::optional<std::string>> KeysOf(std::string_view record) const;
    void InsertKey(Tag& tag, const std::string& key, std::uint32_t recordNumber);

    std::unique_ptr<File> file_;
    std::string fileName_;
    bool writable_;
    CalendarDate today_;
    std::vector<std::uint8_t> header_;
    std::unique_ptr<PageStore> pages_;
    std::vector<std::unique_ptr<Tag>> tags_;
    std::vector<TagInfo> infos_;
    // Set only in the constructor; reads still work while it is set, but RequireWritable throws
    // it.
    std::optional<std::string> refusal_;
    // Set by any insert or update and cleared by Flush, which does nothing while it is false.
    bool changed_ = false;
    mutable bool structureChecked_ = false;  // StructureFault() found nothing
};

// Each check throws through damaged, so a header that fails any of them never gets a page store or
// tags built over it.
MdxFile::MdxFile(std::unique_ptr<File> file, std::string fileName, const std::vector<FieldDescriptor>& fields,
                 std::uint8_t languageDriver, bool writable, CalendarDate today)
    : file_(std::move(file)), fileName_(std::move(fileName)), writable_(writable), today_(today)
{
    auto damaged = [&](const std::string& what) { throw Error("Corrupted index file " + fileName_ + ": " + what); };
    header_.resize(kHeaderSize);
    if (file_->Size() < kHeaderSize || file_->ReadAt(0, header_.data(), kHeaderSize) != kHeaderSize)
        damaged("the header is truncated");
    const std::uint16_t pagesPerBlock = Get16(&header_[file::kPagesPerBlock]);
    if (pagesPerBlock == 0 || pagesPerBlock > kMaxPagesPerBlock ||
        Get16(&header_[file::kBlockSize]) != pagesPerBlock * kPageSize)
        damaged("the block size is not possible");
    const std::uint16_t tagCount = Get16(&header_[file::kTagsInUse]);
    if (tagCount > kMaxTags)
        damaged(std::to_string(tagCount) + " tags are more than an index can hold");
    // The entry length is checked only when tags exist, so an index with no tags is accepted
    // whatever that byte holds.
    if (tagCount > 0 && header_[file::kTagEntryLength] != file::kTagEntrySize)
        damaged("the tag table entries are not 32 bytes long");

    // New nodes go at the page count: one past the end of the file would leave a
    // hole, one inside it would overwrite a node.
    const std::uint64_t filePages = (file_->Size() + kPageSize - 1) / kPageSize;
    // A partial last page counts as a page, so the header's count may equal the rounded-up file
    // size but never exceed it.
    const std::uint32_t pageCount = Get32(&header_[file::kPageCount]);
    if (pageCount > filePages)
        damaged("the header counts " + std::to_string(pageCount) + " pages, but the file has " +
                std::to_string(filePages));
    // The store is sized by the pages the file actually holds, not by the header's count, which
    // was just checked not to exceed it.
    pages_ = std::make_unique<PageStore>(*file_, fileName_, pagesPerBlock, static_cast<std::uint32_t>(filePages),
                                         Get32(&header_[file::kFreePage]));
    // Each entry's name is read from a field of kMaxTagName + 1 bytes. infos_ copies each tag's
    // Info() only here, so the list Tags() returns is fixed after opening.
    for (std::size_t i = 0; i < tagCount; ++i) {
        const std::uint8_t* entry = &header_[file::kTagTable + i * file::kTagEntrySize];
        tags_.push_back(std::make_unique<Tag>(*pages_, Get32(entry + entry::kHeaderPage),
                                              NameAt(entry + entry::kName, kMaxTagName + 1), fields));
        infos_.push_back(tags_.back()->Info());
    }

    const std::string cannot = "Cannot update index " + fileName_ + ": ";
    const std::uint8_t version = header_[file::kVersion];
    // Only the first reason is kept: an unknown format version, then an unknown key order for the
    // language driver (which matters only when some tag has character keys), then the first tag
    // that refuses. Any of these blocks writing but not reading.
    const bool characterKeys =
        std::any_of(infos_.begin(), infos_.end(), [](const TagInfo& t) { return t.keyType == 'C'; });
    if (version != 2 && version != 3)
        refusal_ = cannot + "version " + std::to_string(version) + " of the index format is not known";
    else if (const auto order = UnknownKeyOrderReason(languageDriver); order && characterKeys)
        refusal_ = cannot + *order;
    else
        for (const auto& tag : tags_)
            if (tag->Refusal() && !refusal_)
                refusal_ = cannot + *tag->Refusal();
}

// Matches names ignoring case and returns the first match in tag-table order; an unknown name
// throws rather than returning nothing.
const Tag& MdxFile::FindTag(std::string_view name) const
{
    for (const auto& tag : tags_)
        if (SameNameIgnoringCase(tag->Info().name, name))
            return *tag;
    throw Error("Index tag " + std::string(name) + " not found in " + fileName_);
}

// Computes the key the tag would give this record and lists the record numbers stored under that
// exact key.
std::vector<std::uint32_t> MdxFile::FindEqual(std::string_view tagName, std::string_view record) const
{
    const Tag& tag = FindTag(tagName);
    return tag.Entries().FindEqual(tag.KeyOf(record));
}

std::string MdxFile::KeyOf(std::string_view tagName, std::string_view record) const
{
    return FindTag(tagName).KeyOf(record);
}

// Walks the tag's entries in key order and keeps only the record numbers.
std::vector<std::uint32_t> MdxFile::RecordsInOrder(std::string_view tagName) const
{
    std::vector<std::uint32_t> records;
    FindTag(tagName).Entries().ForEach([&](std::string_view, std::uint32_t record) { records.push_back(record); });
    return records;
}

// Checks only unique tags that are not refused and whose FOR clause takes the record. When the
// earlier contents in `before` gave the same key in that tag, the record already holds it and
// nothing new arises. Otherwise any entry with that key under another record number is a
// violation.
bool MdxFile::WouldViolateUnique(std::uint32_t recordNumber, std::string_view record,
                                 std::optional<std::string_view> before) const
{
    for (const auto& tag : tags_) {
        if (!tag->Info().unique || tag->Refusal() || !tag->Includes(record))
            continue;
        const std::string key = tag->KeyOf(record);
        if (before && tag->Includes(*before) && tag->KeyOf(*before) == key)
            continue;
        if (tag->Entries().HasKeyOtherThan(key, recordNumber))
            return true;
    }
    return false;
}

// Claims every page in use exactly once: each tag's header page, then each tag's nodes, then the
// free-node list. A free list that loops back on itself stops at the repeated page, which is
// already taken. Success is remembered so later writes skip the walk; a fault is not remembered
// and is found again on the next write.
std::optional<std::string> MdxFile::StructureFault() const
{
    PageClaims claims(pages_->PageCount(), pages_->PagesPerBlock());
    for (const auto& tag : tags_)
        if (const PageClaims::Result result = claims.Claim(tag->HeaderPage()); result != PageClaims::Result::Claimed)
            return "the header of tag " + tag->Info().name + ": " + PageClaims::Describe(result, tag->HeaderPage());
    for (const auto& tag : tags_)
        if (std::optional<std::string> fault = tag->Entries().CheckNodes(claims))
            return fault;
    for (std::uint32_t page = pages_->FreeHead(); page != 0;) {
        const PageClaims::Result result = claims.Claim(page);
        if (result == PageClaims::Result::Taken)
            return "the free-node list reaches page " + std::to_string(page) + ", which is in use";
        if (result != PageClaims::Result::Claimed)
            return "the free-node list: " + PageClaims::Describe(result, page);
        page = Get32(pages_->Block(page).data() + node::kNextFree);
    }
    structureChecked_ = true;
    return std::nullopt;
}

// Checks in a fixed order so the message names the first problem: record number 0, a read-only
// open, a refusal from the constructor, then the structure, which is walked only until it passes
// once.
void MdxFile::RequireWritable(std::uint32_t recordNumber) const
{
    if (recordNumber == 0)
        throw Error("Cannot update index " + fileName_ + ": record numbers start at 1");
    if (!writable_)
        throw Error("Cannot update index " + fileName_ + ": it is open for reading only");
    if (refusal_)
        throw Error(*refusal_);
    // Writes rely on the tree and the free-node list: a damaged one would be written through.
    if (!structureChecked_)
        if (std::optional<std::string> fault = StructureFault())
            throw Error("Corrupted index file " + fileName_ + ": " + *fault);
}

// A tag whose FOR clause excludes the record gets an empty entry.
std::vector<std::optional<std::string>> MdxFile::KeysOf(std::string_view record) const
{
    std::vector<std::optional<std::string>> keys;
    for (const auto& tag : tags_)
        keys.push_back(tag->Includes(record) ? std::optional(tag->KeyOf(record)) : std::nullopt);
    return keys;
}

// HasKeyOtherThan with record 0 matches any entry, since record numbers start at 1 and
// RequireWritable rejects 0, so a key already present anywhere in a unique tag is skipped.
void MdxFile::InsertKey(Tag& tag, const std::string& key, std::uint32_t recordNumber)
{
    // A unique tag indexes only the first record of each key, as dBASE does.
    if (tag.Info().unique && tag.Entries().HasKeyOtherThan(key, 0))
        return;
    tag.Insert(key, recordNumber);
}

// Every key is computed before changed_ is set or any tree touched, so a record that cannot be
// evaluated throws with the index unchanged.
void MdxFile::InsertRecord(std::uint32_t recordNumber, std::string_view record)
{
    RequireWritable(recordNumber);
    const auto keys = KeysOf(record);
    changed_ = true;
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (keys[i])
            InsertKey(*tags_[i], *keys[i], recordNumber);
}

// Both key sets are computed before anything changes. A tag whose key and FOR result are the same
// before and after is skipped. Otherwise the old entry, if the record had one, is removed before
// the new key goes in, so a changed key moves the record instead of leaving both entries.
void MdxFile::UpdateRecord(std::uint32_t recordNumber, std::string_view before, std::string_view after)
{
    RequireWritable(recordNumber);
    const auto oldKeys = KeysOf(before);
    const auto newKeys = KeysOf(after);
    changed_ = true;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (oldKeys[i] == newKeys[i])
            continue;
        // A key missing from the tag (a unique tag's later duplicate, or a stale
        // index) has nothing to remove.
        if (oldKeys[i])
            tags_[i]->Remove(*oldKeys[i], recordNumber);
        if (newKeys[i])
            InsertKey(*tags_[i], *newKeys[i], recordNumber);
    }
}

// Tag headers are updated before the page store writes its changes. The page count and free-list
// head are then taken from the store and the update date from today_. Only the header bytes from
// offset 0 through the three date bytes are written back.
void MdxFile::Flush()
{
    if (!changed_)
        return;
    for (const auto& tag : tags_)
        tag->UpdateHeader();
    pages_->WriteChanges();
    Put32(&header_[file::kPageCount], pages_->PageCount());
    Put32(&header_[file::kFreePage], pages_->FreeHead());
    PutDate(&header_[file::kUpdated], today_);
    file_->WriteAt(0, header_.data(), file::kUpdated + 3);
    changed_ = false;
}

// ---- Creating a file ----------------------------------------------------------

struct TagPlan {
    std::string name;
    // Points into the caller's TagSpec list, which must outlive the plan; NewFileBytes reads the
    // flags, expression and FOR clause through it.
    const TagSpec* spec = nullptr;
    char keyType = 'C';
    std::uint16_t keyLength = 0;
    bool singleField = false;
};

// Derives key type and length by parsing the expression against the table's fields: a character
// key takes the expression's width, numbers and dates get fixed lengths, and a logical key is
// rejected. Errors raised inside are rethrown with the tag name and expression in front, as in
// "Cannot create index tag QTYS: QTY FOR QTY: its FOR clause is not a condition".
TagPlan PlanTag(const TagSpec& spec, const std::vector<FieldDescriptor>& fields)
{
    TagPlan plan;
    plan.name = UpperAscii(spec.name);
    plan.spec = &spec;
    const std::string cannot = "Cannot create index tag " + plan.name + ": ";
    // Checked after upper-casing, so lower-case input passes.
    const bool nameOk = !plan.name.empty() && plan.name.size() <= kMaxTagName && plan.name[0] >= 'A' &&
                        plan.name[0] <= 'Z' &&
                        std::all_of(plan.name.begin(), plan.name.end(), [](char c) {
                            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                        });
    if (!nameOk)
        throw Error(cannot + "a tag name is 1 to 10 letters, digits or '_', starting with a letter");
    if (spec.expression.empty() || spec.expression.size() > kMaxExpression || spec.forClause.size() > kMaxExpression)
        throw Error(cannot + "an expression is 1 to " + std::to_string(kMaxExpression) + " characters long");
    try {
        const KeyExpression key = KeyExpression::Parse(spec.expression, fields);
        plan.singleField = key.IsSingleField();
        switch (key.Type()) {
        case ValueType::Character:
            if (key.Width() == 0 || key.Width() > kMaxCharacterKey)
                throw Error("its key is " + std::to_string(key.Width()) + " bytes long, not 1 to 100");
            plan.keyType = 'C';
            plan.keyLength = static_cast<std::uint16_t>(key.Width());
            break;
        case ValueType::Number:
            plan.keyType = 'N';
            plan.keyLength = kNumericKeyLength;
            break;
        case ValueType::Date:
            plan.keyType = 'D';
            plan.keyLength = kDateKeyLength;
            break;
        case ValueType::Logical: throw Error("its key is a logical value");
        }
        // The FOR clause is parsed only to check that it yields a logical value; its text is
        // stored as given.
        if (!spec.forClause.empty() && KeyExpression::Parse(spec.forClause, fields).Type() != ValueType::Logical)
            throw Error("its FOR clause is not a condition");
    } catch (const Error& error) {
        throw Error(cannot + spec.expression + (spec.forClause.empty() ? "" : " FOR " + spec.forClause) + ": " +
                    error.what());
    }
    return plan;
}

// Copies the bytes with no terminator; the end of the text relies on the zero-filled buffer from
// NewFileBytes.
void PutText(std::uint8_t* p, std::string_view text)
{
    std::copy(text.begin(), text.end(), p);
}

// The tag-name threads: a binary search tree over the names, built by inserting
// entries 2, 3, ... under entry 1 (1-based entry numbers, 0 for none).
void PutTagThreads(std::vector<std::uint8_t>& bytes, const std::vector<TagPlan>& plans)
{
    // Maps a 1-based entry number to its bytes in the tag table.
    auto entry = [&](std::size_t i) { return &bytes[file::kTagTable + (i - 1) * file::kTagEntrySize]; };
    // Each name goes left when smaller, else right, starting from entry 1. With names B, A, C in
    // that order, A becomes B's left thread and C its right, each with parent 1. Thread bytes
    // start at zero, which marks no child.
    for (std::size_t i = 2; i <= plans.size(); ++i) {
        std::size_t at = 1;
        while (true) {
            const std::size_t side = plans[i - 1].name < plans[at - 1].name ? entry::kLeftThread : entry::kRightThread;
            if (entry(at)[side] == 0) {
                entry(at)[side] = static_cast<std::uint8_t>(i);
                entry(i)[entry::kParentThread] = static_cast<std::uint8_t>(at);
                break;
            }
            at = entry(at)[side];
        }
    }
}

// Lays out the whole file in memory: kHeaderPages header pages, then for each tag one block for
// its tag header followed by one block for its root. Tag i's header is at kHeaderPages + 2*F*i and
// its root F pages later. The buffer starts zeroed, which leaves every root node empty and every
// unset field zero.
std::vector<std::uint8_t> NewFileBytes(const std::filesystem::path& path, const std::vector<TagPlan>& plans,
                                       const CalendarDate& today)
{
    constexpr std::uint16_t F = kDefaultPagesPerBlock;
    constexpr std::uint32_t blockBytes = F * kPageSize;
    const auto tagCount = static_cast<std::uint32_t>(plans.size());
    const std::uint32_t pageCount = kHeaderPages + 2 * F * tagCount;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(pageCount) * kPageSize);

    std::uint8_t* h = bytes.data();
    h[file::kVersion] = 2;
    PutDate(h + file::kCreated, today);
    // The data file name is the index's stem in upper case, cut to 12 bytes.
    PutText(h + file::kDataFileName, UpperAscii(path.stem().string()).substr(0, 12));
    Put16(h + file::kPagesPerBlock, F);
    Put16(h + file::kBlockSize, blockBytes);
    h[file::kProduction] = 1;
    h[file::kTagSlots] = kMaxTags + 1;
    h[file::kTagEntryLength] = file::kTagEntrySize;
    Put16(h + file::kTagsInUse, static_cast<std::uint16_t>(tagCount));
    h[file::kNextTag] = static_cast<std::uint8_t>(tagCount + 1);
    h[file::kMarker] = 0x1B;
    Put32(h + file::kPageCount, pageCount);
    PutDate(h + file::kUpdated, today);
    h[file::kTagTableAnchor] = tagCount > 0 ? 1 : 0;

    for (std::uint32_t i = 0; i < tagCount; ++i) {
        const TagPlan& plan = plans[i];
        const std::uint32_t headerPage = kHeaderPages + 2 * F * i;
        const std::uint32_t rootPage = headerPage + F;
        // An item is the key plus 4 bytes, rounded up to a multiple of 4: a 10-byte key gives
        // (10+4+3)/4*4 = 16.
        const auto itemLength = static_cast<std::uint16_t>((plan.keyLength + 4 + 3) / 4 * 4);

        std::uint8_t* e = h + file::kTagTable + i * file::kTagEntrySize;
        Put32(e + entry::kHeaderPage, headerPage);
        PutText(e + entry::kName, plan.name);
        e[entry::kKeyFormat] = tag::kFlagBase;
        e[entry::kMarker] = 0x02;
        e[entry::kKeyType] = static_cast<std::uint8_t>(plan.keyType);

        std::uint8_t* t = h + static_cast<std::size_t>(headerPage) * kPageSize;
        Put32(t + tag::kRootPage, rootPage);
        Put32(t + tag::kTagPages, F);
        t[tag::kFlags] = static_cast<std::uint8_t>(tag::kFlagBase | (plan.spec->descending ? tag::kFlagDescending : 0) |
                                                   (plan.spec->unique ? tag::kFlagUnique : 0));
        t[tag::kKeyType] = static_cast<std::uint8_t>(plan.keyType);
        t[tag::kMarker] = 0x1B;
        Put16(t + tag::kKeyLength, plan.keyLength);
        // As many items as fit in a block after the node trailer.
        Put16(t + tag::kMaxKeys, static_cast<std::uint16_t>((blockBytes - node::kTrailer) / itemLength));
        Put16(t + tag::kIsDate, plan.keyType == 'D' ? 1 : 0);
        Put16(t + tag::kItemLength, itemLength);
        t[tag::kChangeCounter] = 1;
        t[tag::kUnique] = plan.spec->unique ? 1 : 0;
        PutText(t + tag::kExpression, plan.spec->expression);
        t[tag::kHasFor] = plan.spec->forClause.empty() ? 0 : 1;
        // A new tag's only node is its root, so it is both the leftmost and the rightmost leaf.
        Put32(t + tag::kLeftmostLeaf, rootPage);
        Put32(t + tag::kRightmostLeaf, rootPage);
        PutDate(t + tag::kCreated, today);
        t[tag::kSingleField] = plan.singleField ? 1 : 0;
        PutText(t + tag::kForExpression, plan.spec->forClause);
    }
    PutTagThreads(bytes, plans);
    return bytes;
}

}  // namespace

// The file is opened read-write only when writing was asked for; today defaults to the local date
// and is what Flush stamps as the update date.
std::unique_ptr<MdxIndex> MdxIndex::Open(FileLayer& files, const std::filesystem::path& path,
                                         const std::vector<FieldDescriptor>& fields, std::uint8_t languageDriver,
                                         bool writable, std::optional<CalendarDate> today)
{
    auto file = files.Open(path, writable ? OpenMode::ReadWrite : OpenMode::ReadOnly);
    return std::make_unique<MdxFile>(std::move(file), path.filename().string(), fields, languageDriver, writable,
                                     today.value_or(LocalToday()));
}

// Every tag is planned and the full file laid out before the path is opened with CreateTruncate,
// so a bad tag spec throws without touching an existing file. The new file is then opened,
// writable, through the same constructor as Open, which checks it like any other.
std::unique_ptr<MdxIndex> MdxIndex::Create(FileLayer& files, const std::filesystem::path& path,
                                           const std::vector<FieldDescriptor>& fields, std::uint8_t languageDriver,
                                           const std::vector<TagSpec>& tags, std::optional<CalendarDate> today)
{
    if (tags.size() > kMaxTags)
        throw Error("Cannot create index " + path.filename().string() + ": at most 47 tags");
    std::vector<TagPlan> plans;
    for (const TagSpec& spec : tags) {
        plans.push_back(PlanTag(spec, fields));
        // Plans carry upper-cased names, so "code" and "CODE" count as the same name; each new
        // plan is compared with all earlier ones.
        for (std::size_t i = 0; i + 1 < plans.size(); ++i)
            if (plans[i].name == plans.back().name)
                throw Error("Cannot create index tag " + plans.back().name + ": the name is used twice");
    }
    const CalendarDate date = today.value_or(LocalToday());
    const std::vector<std::uint8_t> bytes = NewFileBytes(path, plans, date);
    auto file = files.Open(path, OpenMode::CreateTruncate);
    file->WriteAt(0, bytes.data(), bytes.size());
    return std::make_unique<MdxFile>(std::move(file), path.filename().string(), fields, languageDriver, true, date);
}

}  // namespace korvel::dbase
