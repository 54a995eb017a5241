// The edit buffer: starting a record, assigning its columns, copying columns
// from another table, handing a record to another table.

#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "common/error.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/dbf_table.h"
#include "dbase/query_value.h"

namespace korvel::dbase {
namespace {

std::string FormatG(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The buffer starts as the blank record. The record number stays 0 because an appended record has
// no number until it is posted.
void DbfTable::Append()
{
    StartEdit();
    edit_.assign(blankRecord_);
    mode_ = EditMode::Append;
    editRecord_ = 0;
}

// Swaps rather than copies the buffer and memo texts, so the taken record's old storage comes back
// to the table. Memo slots already in `taken.memos` are reused, and memoCount says how many are
// valid. EndEdit leaves the table free for its next edit.
void DbfTable::TakePending(TakenRecord& taken)
{
    RequireEdit();
    taken.bytes.swap(edit_);
    taken.memoCount = 0;
    for (std::size_t i = 0; i < memoChanges_.size(); ++i) {
        if (!memoChanges_[i].assigned)
            continue;
        if (taken.memoCount == taken.memos.size())
            taken.memos.emplace_back();
        auto& [field, text] = taken.memos[taken.memoCount++];
        field = i;
        text.swap(memoChanges_[i].text);
    }
    EndEdit();
}

// Every check runs before StartEdit, so a refused record leaves no edit open.
void DbfTable::AppendTaken(TakenRecord& record)
{
    if (record.bytes.size() != header_.recordLength)
        throw Error("A record of " + std::to_string(record.bytes.size()) + " bytes does not fit table " + name_);
    for (std::size_t i = 0; i < record.memoCount; ++i)
        if (record.memos[i].first >= header_.fields.size() || Form(record.memos[i].first) != StoredForm::TextMemo)
            throw Error("A record for another layout does not fit table " + name_);
    StartEdit();
    mode_ = EditMode::Append;
    editRecord_ = 0;
    edit_.swap(record.bytes);
    for (std::size_t i = 0; i < record.memoCount; ++i) {
        auto& [field, text] = record.memos[i];
        memoChanges_[field].assigned = true;
        memoChanges_[field].text.swap(text);
    }
}

// `before_` keeps the stored bytes for the key-violation check and the index update, which compare
// old keys with new.
void DbfTable::Edit(std::uint32_t record)
{
    StartEdit();
    const char* stored = RecordBytes(record);
    edit_.assign(stored, header_.recordLength);
    before_.assign(stored, header_.recordLength);
    mode_ = EditMode::Edit;
    editRecord_ = record;
}

void DbfTable::SetText(std::size_t index, std::string_view text)
{
    RequireEdit();
    const FieldDescriptor& field = Field(index);
    switch (Form(index)) {
    case StoredForm::Text: {
        // Text longer than the field is cut, and shorter text is padded with spaces. For example,
        // "AB" in a 5-byte field becomes "AB   ".
        std::size_t length = std::min<std::size_t>(text.size(), field.length);
        char* out = edit_.data() + field.offset;
        // Converts byte by byte from Windows-1252 into the table's code page.
        if (codePage_->Converts()) {
            for (std::size_t i = 0; i < length; ++i)
                out[i] = codePage_->FromWindows1252(text[i]);
        } else if (length > 0) {
            std::memcpy(out, text.data(), length);
        }
        std::memset(out + length, ' ', field.length - length);
        return;
    }
    case StoredForm::TextMemo: {
        // Memo text lives in memoChanges_ and not in the record bytes; the record's memo bytes are
        // left unchanged here.
        MemoChange& change = memoChanges_[index];
        change.assigned = true;
        change.text.assign(text);
        if (codePage_->Converts())
            for (char& c : change.text)
                c = codePage_->FromWindows1252(c);
        return;
    }
    case StoredForm::NumberText: {
        double value = 0;
        switch (ParseNumber(text, value)) {
        case NumberText::Blank: BlankField(field); return;
        // Goes through SetDouble so that the range and width checks apply to text input too.
        case NumberText::Value: SetDouble(index, value); return;
        case NumberText::Invalid: break;
        }
        throw Error("'" + std::string(text) + "' is not a valid floating point value");
    }
    case StoredForm::Flag: {
        std::string_view trimmed = TrimBlanks(text);
        if (trimmed.empty()) {
            BlankField(field);
            return;
        }
        // Only the first non-blank character is read, so "Yes" and "Y" give the same result.
        std::optional<bool> flag = ParseLogical(trimmed.front());
        if (!flag)
            throw Error("'" + std::string(text) + "' is not a valid boolean value");
        SetBool(index, *flag);
        return;
    }
    case StoredForm::Date:
        if (!WriteDate(text, edit_.data() + field.offset, field.length))
            throw Error("'" + std::string(text) + "' is not a valid date");
        return;
    default:
        throw NotWritable(field);
    }
}

void DbfTable::SetDouble(std::size_t index, double value)
{
    RequireEdit();
    const FieldDescriptor& field = Field(index);
    // Binary gets the read-only message; any other non-number form gets "not a number field".
    if (Form(index) != StoredForm::NumberText) {
        if (Form(index) == StoredForm::Binary)
            throw NotWritable(field);
        throw Error("Field '" + field.name + "' of " + name_ + " is not a number field");
    }
    CheckRange(field, logicalTypes_[index], value);
    // FormatNumber writes straight into the buffer and reports when the value cannot fit the width
    // and decimals.
    if (!FormatNumber(value, field.length, field.decimals, edit_.data() + field.offset))
        throw Error(FormatG(value) + " does not fit field '" + field.name + "' (width " +
                    std::to_string(field.length) + ", " + std::to_string(field.decimals) + " decimals)");
}

void DbfTable::SetBool(std::size_t index, bool value)
{
    RequireEdit();
    const FieldDescriptor& field = Field(index);
    if (Form(index) != StoredForm::Flag)
        throw Error("Field '" + field.name + "' of " + name_ + " is not a logical field");
    edit_[field.offset] = value ? 'T' : 'F';
}

void DbfTable::SetBlank(std::size_t index)
{
    RequireEdit();
    const FieldDescriptor& field = Field(index);
    switch (Form(index)) {
    // A memo set blank counts as assigned with empty text, unlike a memo left untouched.
    case StoredForm::TextMemo:
        memoChanges_[index].assigned = true;
        memoChanges_[index].text.clear();
        return;
    case StoredForm::Text: case StoredForm::NumberText: case StoredForm::Flag: case StoredForm::Date:
        BlankField(field);
        return;
    default:
        throw NotWritable(field);
    }
}

void DbfTable::CopyColumn(const Table& source, std::uint32_t record, std::size_t sourceField, std::size_t field)
{
    // (typeid, not dynamic_cast: this runs for every column of every row.)
    if (typeid(source) == typeid(DbfTable)) {
        const auto& table = static_cast<const DbfTable&>(source);
        if (CopyAsItStands(table, table.RecordBytes(record), record, false, sourceField, field))
            return;
    }
    // The typed route reads the value as the source's column type and writes it through this
    // table's setters, so conversion and range checks apply.
    WriteValue(*this, field, ReadValue(source, record, sourceField, source.ColumnType(sourceField)));
}

void DbfTable::CopyColumn(const RecordView& source, std::size_t sourceField, std::size_t field)
{
    // A PendingView reads another table's edit buffer, so that table must have an open edit. The
    // record number 0 and `pending` true tell CopyAsItStands to take memo text from it.
    if (typeid(source) == typeid(PendingView)) {
        const DbfTable& table = static_cast<const PendingView&>(source).Owner();
        table.RequireEdit();
        if (CopyAsItStands(table, table.edit_.data(), 0, true, sourceField, field))
            return;
    }
    WriteValue(*this, field, ReadValue(source, sourceField, source.ColumnType(sourceField)));
}

const RecordView& DbfTable::Pending() const
{
    RequireEdit();
    return pending_;
}

void DbfTable::StartEdit()
{
    RequireWritable();
    if (mode_ != EditMode::None)
        throw Error("Table " + name_ + " has an edit that is neither posted nor cancelled");
}

// Clears memo changes; edit_ keeps its bytes until the next edit overwrites them.
void DbfTable::EndEdit()
{
    mode_ = EditMode::None;
    for (MemoChange& change : memoChanges_) {
        change.assigned = false;
        change.text.clear();
    }
}

Error DbfTable::NotWritable(const FieldDescriptor& field) const
{
    return Error("Field '" + field.name + "' of " + name_ + " has type " + field.type +
                 ", which this engine reads but does not write");
}

void DbfTable::BlankField(const FieldDescriptor& field, char* record) const
{
    // The DBase7 flag is passed because blanks for some types differ at that level.
    WriteBlank(field.type, header_.level == TableLevel::DBase7, record + field.offset, field.length);
}

void DbfTable::CheckRange(const FieldDescriptor& field, LogicalType type, double value) const
{
    // The bounds of 16-bit and 32-bit signed integers. For example, 40000 into a SmallInt column
    // is refused here with "-32768 to 32767"; Float columns are not checked.
    double low = type == LogicalType::SmallInt ? -32768.0 : -2147483648.0;
    double high = type == LogicalType::SmallInt ? 32767.0 : 2147483647.0;
    if ((type == LogicalType::SmallInt || type == LogicalType::Integer) && (value < low || value > high))
        throw Error(FormatG(value) + " is not a valid value for field '" + field.name +
                    "'. The allowed range is " + FormatG(low) + " to " + FormatG(high));
}

// Returns false to send the copy to the typed route; true means the bytes were copied unchanged.
// Field type, width and decimals must match exactly.
bool DbfTable::CopyAsItStands(const DbfTable& source, const char* sourceBytes, std::uint32_t record, bool pending,
                    std::size_t sourceField, std::size_t field)
{
    // A column out of range takes the typed route, which says so.
    if (sourceField >= source.header_.fields.size() || field >= header_.fields.size())
        return false;
    const FieldDescriptor& from = source.header_.fields[sourceField];
    const FieldDescriptor& to = header_.fields[field];
    if (from.type != to.type || from.length != to.length || from.decimals != to.decimals)
        return false;
    std::string_view raw(sourceBytes + from.offset, from.length);
    StoredForm form = Form(field);
    if (form == StoredForm::TextMemo) {
        // A code page conversion on either side would need translating, which only the typed route
        // does.
        if (codePage_->Converts() || source.codePage_->Converts())
            return false;
        std::string text = source.MemoOf(record, sourceField, raw, pending);
        RequireEdit();
        memoChanges_[field].assigned = true;
        memoChanges_[field].text = std::move(text);
        return true;
    }
    RequireEdit();
    char* out = edit_.data() + to.offset;
    switch (form) {
    case StoredForm::Text: {
        if (codePage_->Converts() || source.codePage_->Converts())
            return false;
        std::string_view text = TrimTrailingBlanks(raw);
        std::memcpy(out, text.data(), text.size());
        std::memset(out + text.size(), ' ', to.length - text.size());
        return true;
    }
    case StoredForm::NumberText:
        // A record being appended holds only numbers its setters formatted, or blanks.
        if (!(pending && source.mode_ == EditMode::Append) && !IsCanonicalNumberText(raw, to.decimals))
            return false;
        std::memcpy(out, raw.data(), raw.size());
        return true;
    case StoredForm::Flag:
        // Whatever the source holds becomes 'T', 'F' or a blank field.
        if (std::optional<bool> flag = ParseLogical(*raw.data()))
            *out = *flag ? 'T' : 'F';
        else
            BlankField(to);
        return true;
    default:
        return false;
    }
}

}  // namespace korvel::dbase
