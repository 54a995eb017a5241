/*
 * Checks a table's files without writing to them and returns the first fault found as a message,
 * or nothing when all is well, while writing one progress line per passed stage to `out`.
 * CheckTable runs the stages in order: a journal left by an interrupted change, then the header
 * and memo header (CheckTableFiles), then a read-only open, the memo pointers (CheckMemos), the
 * index structure and each tag (CheckTag). The journal is looked at before Table::Open, because a
 * read-only open may undo that journal and so hide it. A stage that cannot judge something, such
 * as an unparsed tag expression or an unknown collation, notes it in `out` and does not fail.
 */
#include "dbase/table_check.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/error.h"
#include "dbase/collation.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/dbf_header.h"
#include "common/tab_escape.h"
#include "dbase/journal_recovery.h"
#include "dbase/dbt_file.h"
#include "dbase/dbt_layout.h"
#include "dbase/key_expression.h"
#include "dbase/table.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

// Keys compared as the index orders them: character keys byte by byte after
// padding to the key width, numbers by value, dates as YYYYMMDD text with a
// blank date after every real one.
int CompareKeys(const ExpressionValue& a, const ExpressionValue& b, std::size_t width)
{
    // Logical keys sort false before true. Numbers compare by value. Dates and characters fall
    // through to the text comparison below, unless a date is blank.
    switch (a.type) {
    case ValueType::Number:
        return CompareDecimals(a.number, b.number);
    case ValueType::Logical:
        return static_cast<int>(a.logical) - static_cast<int>(b.logical);
    case ValueType::Date: {
        // An index sorts a blank date after every real one.
        const bool blankA = a.text.find_first_not_of(' ') == std::string::npos;
        const bool blankB = b.text.find_first_not_of(' ') == std::string::npos;
        // Two blank dates compare equal; one blank date sorts after the other.
        if (blankA || blankB)
            return static_cast<int>(blankA) - static_cast<int>(blankB);
        break;
    }
    case ValueType::Character:
        break;
    }
    std::string left = a.text, right = b.text;
    // Pads to the key width but never cuts. For example, "AB" and "AB " with width 3 both become
    // "AB " and compare equal.
    left.resize(std::max(width, left.size()), ' ');
    right.resize(std::max(width, right.size()), ' ');
    return left.compare(right);  // char_traits<char> compares as unsigned bytes
}

std::string KeyText(const ExpressionValue& key)
{
    // Numbers print with width 20 and 6 decimals so a fault message shows the key as a fixed
    // decimal; texts are escaped so control bytes stay visible.
    if (key.type == ValueType::Number)
        return FormatDecimal(key.number, 20, 6);
    if (key.type == ValueType::Logical)
        return key.logical ? ".T." : ".F.";
    return EscapeTextAndControls(key.text);
}

std::optional<std::string> CheckTag(const Table& table, MdxIndex& index, const TagInfo& tag, std::ostream& out)
{
    const std::string name = "tag " + tag.name + ": ";
    std::optional<KeyExpression> key, condition;
    // A tag whose key or FOR expression cannot be parsed is reported in `out` and skipped, not
    // treated as a fault.
    try {
        key = KeyExpression::Parse(tag.expression, table.Fields());
        if (!tag.forClause.empty())
            condition = KeyExpression::Parse(tag.forClause, table.Fields());
    } catch (const Error& error) {
        out << name << "not checked, its expression is not understood: " << error.what() << "\n";
        return std::nullopt;
    }

    const std::uint32_t count = table.RecordCount();
    const std::vector<std::uint32_t> order = index.RecordsInOrder(tag.name);
    // Indexed by record number 1 to count; slot 0 is never marked. A number outside that range, or
    // listed twice, is a fault before any record is read.
    std::vector<bool> listed(count + 1, false);
    for (std::uint32_t record : order) {
        if (record == 0 || record > count)
            return name + "record number " + std::to_string(record) + " is beyond the " + std::to_string(count) +
                   " records";
        if (listed[record])
            return name + "record " + std::to_string(record) + " is listed twice";
        listed[record] = true;
    }

    // Every physical record is checked. A record that fails the FOR clause must not be listed; one
    // that passes must be listed and findable.
    for (std::uint32_t record = 1; record <= count; ++record) {
        const std::string raw = table.RawRecord(record);
        const bool passes = !condition || condition->Evaluate(raw).logical;
        const std::string which = name + "record " + std::to_string(record);
        if (!passes) {
            if (listed[record])
                return which + " is listed but does not pass the FOR clause";
            continue;
        }
        // A unique tag lists only one record per key, so a passing record may be absent from it.
        // Instead, FindEqual must then return exactly one record for its key. A non-unique tag
        // must list the record and find it among the equal keys.
        if (!tag.unique && !listed[record])
            return which + " is missing";
        std::vector<std::uint32_t> found = index.FindEqual(tag.name, raw);
        bool foundItself = std::find(found.begin(), found.end(), record) != found.end();
        if (tag.unique ? found.size() != 1 : !foundItself)
            return which + " is not found by its key '" + KeyText(key->Evaluate(raw)) + "'";
    }

    // Order is checked only where CompareKeys matches the index: non-character keys, or character
    // keys under a binary-ordered language driver.
    const bool byteOrderKnown = key->Type() != ValueType::Character ||
                                KeyOrderOfDriver(table.LanguageDriver()) == KeyOrder::Binary;
    if (!byteOrderKnown) {
        out << name << "key order not checked: the order of " << LanguageDriverLabel(table.LanguageDriver())
            << " is not known\n";
    } else {
        for (std::size_t i = 1; i < order.size(); ++i) {
            ExpressionValue before = key->Evaluate(table.RawRecord(order[i - 1]));
            ExpressionValue after = key->Evaluate(table.RawRecord(order[i]));
            int comparison = CompareKeys(before, after, key->Width());
            if (tag.descending)
                comparison = -comparison;
            // Descending tags are checked with the comparison negated. A unique tag also needs
            // each key strictly greater than the one before, so equal neighbours are a fault
            // there.
            if (comparison > 0 || (tag.unique && comparison == 0))
                return name + "keys out of order: record " + std::to_string(order[i - 1]) + " ('" + KeyText(before) +
                       "') before record " + std::to_string(order[i]) + " ('" + KeyText(after) + "')";
        }
    }
    out << name << "ok, " << order.size() << " keys\n";
    return std::nullopt;
}

std::optional<std::string> CheckMemos(FileLayer& files, const std::filesystem::path& dataPath, const Table& table,
                                      std::ostream& out)
{
    std::vector<const FieldDescriptor*> memoFields;
    for (const FieldDescriptor& field : table.Fields())
        if (IsMemoType(field.type))
            memoFields.push_back(&field);
    if (memoFields.empty())
        return std::nullopt;

    const std::string memoName = CompanionFileName(dataPath.filename().string(), "dbt");
    const std::filesystem::path memoPath =
        FindFileIgnoringCase(files, dataPath.parent_path(), memoName).value_or(dataPath.parent_path() / memoName);
    // The header's first word heads the free-block chain, so the file's size,
    // not that word, bounds the blocks in use.
    char header[dbt::kHeaderRead] = {};
    auto file = files.Open(memoPath, OpenMode::ReadOnly);
    if (file->ReadAt(0, header, sizeof header) != sizeof header)
        return "memo file " + memoPath.filename().string() + " has no header";
    std::uint32_t blockSize = ReadU16(header + dbt::kBlockSize);
    if (blockSize == 0)
        blockSize = dbt::kLevel3BlockSize;
    // Rounds up so a last, partial block still counts. For example, 1000 bytes in 512-byte blocks
    // gives 2. A stored block size of 0 means the level 3 size.
    const std::uint64_t blocks = (file->Size() + blockSize - 1) / blockSize;

    std::map<std::uint32_t, std::string> owners;
    std::size_t memos = 0;
    for (std::uint32_t record = 1; record <= table.RecordCount(); ++record) {
        const std::string raw = table.RawRecord(record);
        for (const FieldDescriptor* field : memoFields) {
            const std::string where = "record " + std::to_string(record) + ", " + field->name;
            // Read as the table reads it, so that the check and the reader agree on what a pointer is.
            const std::string_view pointerBytes = std::string_view(raw).substr(field->offset, field->length);
            const std::optional<std::uint32_t> parsed = ParseMemoBlock(pointerBytes);
            if (!parsed)
                return where + ": memo pointer '" + EscapeTextAndControls(TrimBlanks(pointerBytes)) + "' is not a block number";
            // A pointer of 0 means the record has no memo in that column.
            if (*parsed == 0)
                continue;
            const std::uint32_t block = *parsed;
            if (block >= blocks)
                return where + ": memo block " + std::to_string(block) + " lies beyond the end of the memo file (" +
                       std::to_string(blocks) + " blocks)";
            // Each block number may start only one memo; the first record to claim it is named in
            // the fault.
            auto [owner, added] = owners.emplace(block, where);
            if (!added)
                return where + ": memo block " + std::to_string(block) + " is also used by " + owner->second;
            try {
                // Read through the table only to see that the memo can be read; its text is
                // discarded.
                table.GetText(record, field->name);
            } catch (const Error& error) {
                return where + ": " + error.what();
            }
            ++memos;
        }
    }
    out << "memos: ok, " << memos << " read\n";
    return std::nullopt;
}

// What the next open will do with a journal that an interrupted change left,
// when there is one: the files are then not what they will be.
std::optional<std::string> PendingJournal(FileLayer& files, const std::filesystem::path& folder,
                                          std::string_view dataFileName)
{
    const std::optional<std::filesystem::path> found = FindFileIgnoringCase(files, folder, dataFileName);
    if (!found)
        return std::nullopt;
    // Companions are looked up next to the data file's real path. They are passed as data, memo,
    // index, the same order that DbfTable::OwnFiles gives recovery.
    const std::filesystem::path data = files.RealPath(*found);
    const std::filesystem::path realFolder = data.parent_path();
    auto companion = [&](std::string_view extension) {
        const std::string wanted = CompanionFileName(data.filename().string(), extension);
        return FindFileIgnoringCase(files, realFolder, wanted);
    };
    const std::optional<std::filesystem::path> journal = companion("jnl");
    if (!journal)
        return std::nullopt;
    const std::string wantedMemo = CompanionFileName(data.filename().string(), "dbt");
    const std::string wantedIndex = CompanionFileName(data.filename().string(), "mdx");
    return DescribePendingJournal(files, *journal,
                                  {data, companion("dbt").value_or(realFolder / wantedMemo),
                                   companion("mdx").value_or(realFolder / wantedIndex)});
}

}  // namespace

std::optional<std::string> CheckTableFiles(FileLayer& files, const std::filesystem::path& folder,
                                           std::string_view dataFileName)
{
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files, folder, dataFileName);
    if (!path)
        throw Error("Table " + (folder / std::string(dataFileName)).string() + " does not exist");
    const std::string name = path->filename().string();
    DbfHeader header;
    try {
        std::unique_ptr<File> dbf = files.Open(*path, OpenMode::ReadOnly);
        const std::uint64_t size = dbf->Size();
        char first[kDbfPrefixLength];
        DbfPrefix prefix = ParseDbfPrefix(std::string_view(first, dbf->ReadAt(0, first, sizeof first)), name);
        std::string bytes(prefix.headerLength, '\0');
        // A short read shrinks `bytes`, which turns a header that runs past the end of the file
        // into a message rather than a parse error.
        bytes.resize(dbf->ReadAt(0, bytes.data(), bytes.size()));
        if (bytes.size() < prefix.headerLength)
            return name + ": its header length " + std::to_string(prefix.headerLength) + " lies past the end of the file";
        header = ParseDbfHeader(bytes, name);
        char after = 0;
        // Uses the header's own record count, not the count clamped to the file's size as a
        // read-only open would, so a file shorter than its header claims is reported here.
        dbf->ReadAt(header.headerLength + std::uint64_t{header.recordCount} * header.recordLength, &after, 1);
        if (std::optional<std::string> fault = RecordRoomFault(header, size, after))
            return name + ": " + *fault;
    } catch (const Error& error) {
        return error.what();
    }

    bool hasMemos = false;
    for (const FieldDescriptor& field : header.fields)
        hasMemos = hasMemos || IsMemoType(field.type);
    // Without memo columns, a .dbt file is neither needed nor looked at.
    if (!hasMemos)
        return std::nullopt;
    const std::string memoName = CompanionFileName(name, "dbt");
    std::optional<std::filesystem::path> memoPath = FindFileIgnoringCase(files, folder, memoName);
    if (!memoPath)
        return "the memo file " + memoName + " is missing";
    try {
        MemoFile memo(files.Open(*memoPath, OpenMode::ReadOnly), MemoFormatOf(header), memoPath->filename().string());
        if (std::optional<std::string> fault = memo.NextFreeFault())
            return memoPath->filename().string() + ": " + *fault;
    } catch (const Error& error) {
        return error.what();
    }
    return std::nullopt;
}

std::optional<std::string> CheckTable(FileLayer& files, const std::filesystem::path& folder,
                                      std::string_view dataFileName, std::ostream& out)
{
    if (std::optional<std::string> pending = PendingJournal(files, folder, dataFileName))
        return pending;
    if (auto fault = CheckTableFiles(files, folder, dataFileName))
        return fault;
    out << "files: ok\n";
    auto table = Table::Open(files, folder, dataFileName, "", Access::ReadOnly);
    out << "records: " << table->RecordCount() << "\n";
    // Dereferenced without a check: CheckTableFiles has already found this file, or returned.
    const std::filesystem::path dataPath = *FindFileIgnoringCase(files, folder, dataFileName);
    if (auto fault = CheckMemos(files, dataPath, *table, out))
        return fault;
    if (MdxIndex* index = table->Index()) {
        if (auto fault = index->StructureFault())
            return "index: " + *fault;
        out << "index structure: ok\n";
        for (const TagInfo& tag : index->Tags())
            if (auto fault = CheckTag(*table, *index, tag, out))
                return fault;
    }
    return std::nullopt;
}

}  // namespace korvel::dbase
