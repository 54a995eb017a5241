// Reading: the columns of a stored record, or of the edit buffer (PendingView),
// as texts, numbers and flags, memos through the memo file.

#include <algorithm>

#include "common/error.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/dbf_table.h"

namespace korvel::dbase {

std::string DbfTable::GetText(std::uint32_t record, std::string_view column) const
{
    return GetText(record, FieldIndex(column));
}

std::string DbfTable::GetText(std::uint32_t record, std::size_t index) const
{
    // Passing false for pending means a memo is always read from the memo file, never from an
    // assignment waiting in the edit buffer.
    return TextOf(RecordBytes(record), index, record, false);
}

std::optional<double> DbfTable::GetDouble(std::uint32_t record, std::string_view column) const
{
    return GetDouble(record, FieldIndex(column));
}

std::optional<double> DbfTable::GetDouble(std::uint32_t record, std::size_t index) const
{
    return DoubleOf(RecordBytes(record), index, record);
}

std::optional<bool> DbfTable::GetBool(std::uint32_t record, std::string_view column) const
{
    return GetBool(record, FieldIndex(column));
}

std::optional<bool> DbfTable::GetBool(std::uint32_t record, std::size_t index) const
{
    return BoolOf(RecordBytes(record), index);
}

std::string DbfTable::TextOfRaw(std::string_view rawRecord, std::size_t field) const
{
    // TextOf reads at field offsets without bounds checks, so a raw record of the wrong length is
    // refused here; record number 0 is passed along.
    if (rawRecord.size() != header_.recordLength)
        throw Error("A record of " + name_ + " is " + std::to_string(header_.recordLength) + " bytes long, not " +
                    std::to_string(rawRecord.size()));
    return TextOf(rawRecord.data(), field, 0, false);
}

std::string DbfTable::RawRecord(std::uint32_t record) const
{
    return std::string(RecordBytes(record), header_.recordLength);
}

std::string DbfTable::ToWindows1252(std::string_view text) const
{
    // When the code page does not convert, the text is returned exactly as stored.
    return codePage_->Converts() ? codePage_->ToWindows1252(text) : std::string(text);
}

std::string DbfTable::ToWindows1252(std::string&& text) const
{
    // The rvalue overload moves the caller's string out when no conversion is needed, so nothing
    // is copied.
    return codePage_->Converts() ? codePage_->ToWindows1252(text) : std::move(text);
}

std::string DbfTable::TextOf(const char* bytes, std::size_t index, std::uint32_t record, bool pending) const
{
    const FieldDescriptor& field = Field(index);
    const FieldType& type = *fieldTypes_[index];
    // The field's slice of the record: `field.length` bytes starting at `field.offset`.
    std::string_view raw(bytes + field.offset, field.length);
    switch (type.form) {
    // Text and text memos are converted to Windows-1252; binary memos come back as their stored
    // bytes; every other form goes through storedText without conversion.
    case StoredForm::Text: return ToWindows1252(type.storedText(raw));
    case StoredForm::TextMemo: return ToWindows1252(MemoOf(record, index, raw, pending));
    case StoredForm::BinaryMemo: return MemoOf(record, index, raw, pending);
    default: return std::string(type.storedText(raw));
    }
}

std::optional<double> DbfTable::DoubleOf(const char* bytes, std::size_t index, std::uint32_t record) const
{
    const FieldDescriptor& field = Field(index);
    const FieldType& type = *fieldTypes_[index];
    const char* raw = bytes + field.offset;
    if (type.form == StoredForm::NumberText) {
        double value = 0;
        // Blank gives no value and Invalid falls through to the throw, so a malformed number never
        // reads as zero.
        switch (ParseNumber(std::string_view(raw, field.length), value)) {
        case NumberText::Blank: return std::nullopt;
        case NumberText::Value: return value;
        case NumberText::Invalid: break;
        }
        // Record 0 stands for the edit buffer, as PendingView reads pass it.
        throw Error("Field '" + field.name + "' of " +
                    (record == 0 ? std::string("the record being edited") : "record " + std::to_string(record)) +
                    " in " + name_ + " holds '" + std::string(TrimBlanks(std::string_view(raw, field.length))) +
                    "', which is not a number");
    }
    // Any form other than number text needs a binary decoder; without one the field is not
    // numeric.
    if (!type.binaryNumber)
        throw Error("Field '" + field.name + "' of " + name_ + " is not a number field");
    // A binary number whose bytes are all zero counts as empty, not as the value zero.
    if (std::all_of(raw, raw + field.length, [](char c) { return c == '\0'; }))
        return std::nullopt;
    return type.binaryNumber(raw);
}

std::optional<bool> DbfTable::BoolOf(const char* bytes, std::size_t index) const
{
    const FieldDescriptor& field = Field(index);
    if (Form(index) != StoredForm::Flag)
        throw Error("Field '" + field.name + "' of " + name_ + " is not a logical field");
    // A logical field is read from its first byte only.
    return ParseLogical(bytes[field.offset]);
}

std::string DbfTable::MemoOf(std::uint32_t record, std::size_t index, std::string_view raw, bool pending) const
{
    // Reads of the edit buffer return a memo assigned there; otherwise the stored block reference
    // is followed.
    if (pending && memoChanges_[index].assigned)
        return memoChanges_[index].text;
    return ReadMemo(record, header_.fields[index], raw);
}

std::vector<char> DbfTable::DeletionFlags() const
{
    if (!Readable())
        throw Error("Table " + name_ + " is closed");
    return records_.DeletionFlags();
}

std::string DbfTable::ReadMemo(std::uint32_t record, const FieldDescriptor& field, std::string_view raw) const
{
    // A reference that does not parse means the table is damaged; block 0 means the record has no
    // memo and yields an empty string.
    std::optional<std::uint32_t> block = ParseMemoBlock(raw);
    if (!block)
        throw Error("The table " + name_ + " is damaged: field '" + field.name + "' of record " +
                    std::to_string(record) + " holds '" + std::string(raw) + "', which is not a memo block");
    if (*block == 0)
        return {};
    return memo_->Read(*block);
}

}  // namespace korvel::dbase
