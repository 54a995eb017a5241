/*
 * Reads, checks and builds the header at the start of a dBASE table file. ParseDbfPrefix validates
 * the version byte and header length from the first 32 bytes. ParseDbfHeader builds on it to read
 * the counts, flags and language driver, and to lay out the field descriptors at running offsets
 * inside a record. RecordRoomFault compares those counts with the file's real size, and
 * CheckDbfWritable refuses headers that a write would make worse. BuildDbfHeader, TodayStamp and
 * DateAndCount produce the header bytes for a new or updated table. Every refusal throws Error
 * with a message that names the file.
 */
#include "dbase/dbf_header.h"

#include <cctype>
#include <ctime>

#include "common/error.h"
#include "common/local_time.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {


// Two uppercase hex digits from the high and low nibble, so 0x8B gives "0x8B".
std::string Hex(std::uint8_t byte)
{
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

// What a version byte outside the dBASE III+/IV/5/7 family stands for.
std::string ForeignFormatName(std::uint8_t version)
{
    switch (version) {
    case 0x02: return "a FoxBASE table";
    case 0x30: case 0x31: case 0x32: return "a Visual FoxPro table";
    case 0xF5: case 0xFB: return "a FoxPro 2.x table";
    case 0xE5: return "a Clipper SIX table";
    case 0x43: case 0x63: case 0xCB: case 0x8E: return "a dBASE IV SQL table";
    case 0x05: return "a table marked as dBASE V, which no dBASE version writes";
    default: return "not a dBASE table";
    }
}

bool IsDBaseVersion(std::uint8_t version)
{
    // The accepted family: 0x03/0x83/0x8B/0x7B at levels III+ and IV/5, and 0x04/0x8C at level 7,
    // which ParseDbfHeader recognises by the low three bits being 4.
    switch (version) {
    case 0x03: case 0x83: case 0x8B: case 0x7B: case 0x04: case 0x8C: return true;
    default: return false;
    }
}

std::string Damaged(const std::string& fileName, const std::string& what)
{
    return "The table " + fileName + " is damaged: " + what;
}

// A name ends at its first NUL within `width` bytes. A name that fills the width has no NUL, and
// trailing spaces are dropped.
std::string ReadName(const char* p, std::size_t width)
{
    std::string name;
    for (std::size_t i = 0; i < width && p[i] != '\0'; ++i)
        name += p[i];
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

}  // namespace

DbfPrefix ParseDbfPrefix(std::string_view first32, const std::string& fileName)
{
    // Checked before any byte is read, so a truncated file fails here rather than reading past the
    // view.
    if (first32.size() < kDbfPrefixLength)
        throw Error(Damaged(fileName, "the file is shorter than a table header"));
    auto version = static_cast<std::uint8_t>(first32[0]);
    if (!IsDBaseVersion(version))
        throw Error("Cannot open " + fileName + ": it is " + ForeignFormatName(version) + " (version byte " +
                    Hex(version) + "); only dBASE III+, IV, 5 and 7 tables are supported");
    DbfPrefix prefix;
    prefix.version = version;
    prefix.headerLength = ReadU16(first32.data() + dbf::kHeaderLength);
    // The header must hold at least its fixed part and the one terminator byte. Level 7 puts its
    // descriptors later, so its minimum is larger.
    std::size_t minimum = ((version & 7) == 4 ? kLevel7DescriptorsStart : kDbfPrefixLength) + 1;
    if (prefix.headerLength < minimum)
        throw Error(Damaged(fileName, "its header length " + std::to_string(prefix.headerLength) + " is too small"));
    return prefix;
}

DbfHeader ParseDbfHeader(std::string_view bytes, const std::string& fileName)
{
    DbfPrefix prefix = ParseDbfPrefix(bytes, fileName);
    const char* p = bytes.data();
    DbfHeader header;
    header.version = prefix.version;
    header.headerLength = prefix.headerLength;
    bool level7 = (header.version & 7) == 4;
    // Only 0x83 counts as level III. A memo-less 0x03 is treated as level IV here.
    header.level = level7 ? TableLevel::DBase7 : header.version == 0x83 ? TableLevel::DBase3 : TableLevel::DBase4;
    // Set only for versions that flag a memo file: bit 0x08 (0x8B, 0x8C, 0x7B) or level 7 gives
    // the IV format, and 0x83 gives the III format. Otherwise it stays None and MemoFormatOf picks
    // one by level.
    if (header.version & 0x80 || header.version == 0x7B)
        header.memoFormat = (header.version & 0x08) || level7 ? MemoFormat::DBase4 : MemoFormat::DBase3;
    header.recordCount = ReadU32(p + dbf::kRecordCount);
    header.recordLength = ReadU16(p + dbf::kRecordLength);
    header.transactionFlag = static_cast<std::uint8_t>(p[dbf::kTransaction]);
    header.encryptionFlag = static_cast<std::uint8_t>(p[dbf::kEncryption]);
    header.productionIndex = p[dbf::kProductionIndex] == 0x01;
    header.languageDriver = static_cast<std::uint8_t>(p[dbf::kLanguageDriver]);
    if (header.encryptionFlag != 0)
        throw Error("Cannot open " + fileName + ": the table is encrypted");
    if (header.recordLength < 2)
        throw Error(Damaged(fileName, "its record length " + std::to_string(header.recordLength) + " is too small"));

    std::size_t start = level7 ? kLevel7DescriptorsStart : kDbfPrefixLength;
    const dbf::DescriptorLayout& layout = level7 ? dbf::kLevel7Descriptor : dbf::kDescriptor;
    if (level7)
        header.languageDriverName = ReadName(p + dbf::kDriverName, 32);
    // Byte 0 of each record is the deletion flag, so the first field starts at 1.
    std::uint32_t offset = 1;
    // Descriptors end at the terminator byte, at a NUL, or where a full descriptor no longer fits
    // in `bytes`. This stops a header length that is larger than the bytes read from overrunning
    // them.
    for (std::size_t at = start; at + layout.size <= bytes.size() && p[at] != dbf::kHeaderEnd && p[at] != 0x00;
         at += layout.size) {
        FieldDescriptor field;
        const char* d = p + at;
        field.name = ReadName(d, layout.nameLength);
        // Type letters are stored uppercased, so the checks below and later lookups see one case.
        field.type = static_cast<char>(std::toupper(static_cast<unsigned char>(d[layout.type])));
        field.length = static_cast<unsigned char>(d[layout.length]);
        field.decimals = static_cast<std::uint8_t>(d[layout.decimals]);
        field.offset = offset;
        offset += field.length;
        // Readers decode binary numbers and flags at their full width, whatever the level.
        unsigned binary = BinaryLength(field.type);
        // A binary number must have exactly its binary width, and a flag needs at least one byte.
        // Otherwise readers would decode past the field.
        if ((binary != 0 && field.length != binary) || (FieldTypeOf(field.type).form == StoredForm::Flag && field.length == 0))
            throw Error(Damaged(fileName, "field " + field.name + " of type " + field.type + " has length " +
                                              std::to_string(field.length)));
        header.fields.push_back(std::move(field));
        // Kept parallel to `fields`: entry i is the byte position of field i's descriptor.
        header.descriptorOffsets.push_back(at);
    }
    if (header.fields.empty())
        throw Error(Damaged(fileName, "its header describes no fields"));
    // `offset` is now 1 plus the field lengths. A record longer than that is accepted for reading,
    // and CheckDbfWritable demands an exact match.
    if (offset > header.recordLength)
        throw Error(Damaged(fileName, "its fields need " + std::to_string(offset) + " bytes but a record has only " +
                                          std::to_string(header.recordLength)));
    return header;
}

MemoFormat MemoFormatOf(const DbfHeader& header)
{
    if (header.memoFormat != MemoFormat::None)
        return header.memoFormat;
    return header.level == TableLevel::DBase3 ? MemoFormat::DBase3 : MemoFormat::DBase4;
}

std::optional<std::string> RecordRoomFault(const DbfHeader& header, std::uint64_t fileSize, char byteAfterRecords)
{
    // Computed in 64 bits, so even 0xFFFFFFFF records of 65535 bytes do not overflow.
    const std::uint64_t records = std::uint64_t{header.recordCount} * header.recordLength;
    // Clamped to zero when the file is shorter than its stated header.
    const std::uint64_t room = fileSize - std::min<std::uint64_t>(fileSize, header.headerLength);
    if (room < records)
        return "its header counts " + std::to_string(header.recordCount) + " records but the file holds only " +
               std::to_string(room / header.recordLength);
    // An interrupted write leaves records the header does not count yet.
    std::uint64_t after = room - records - (byteAfterRecords == dbf::kFileEnd ? 1 : 0);
    if (after >= header.recordLength)
        return "the file holds " + std::to_string(after) + " bytes after the " + std::to_string(header.recordCount) +
               " records its header counts";
    return std::nullopt;
}

void CheckDbfWritable(const DbfHeader& header, const std::string& fileName)
{
    auto refuse = [&](const std::string& why) { throw Error("Cannot write to " + fileName + ": " + why); };
    if (header.transactionFlag != 0)
        refuse("its header marks an unfinished dBASE transaction");
    // Starts at 1 for the deletion flag. A zero-length field, or a fixed-width type at another
    // length, is refused even where reading tolerated it.
    std::uint32_t sum = 1;
    for (const FieldDescriptor& field : header.fields) {
        sum += field.length;
        unsigned fixed = FixedLength(field.type);
        if (field.length == 0 || (fixed != 0 && field.length != fixed))
            refuse("field " + field.name + " of type " + field.type + " has length " + std::to_string(field.length));
    }
    if (sum != header.recordLength)
        refuse("its record length " + std::to_string(header.recordLength) + " differs from the fields' total " +
               std::to_string(sum));
}

std::string BuildDbfHeader(const TableSpec& spec, std::array<char, 3> date)
{
    bool level7 = spec.level == TableLevel::DBase7;
    bool hasMemo = false;
    std::size_t recordLength = 1;
    for (const ColumnSpec& column : spec.columns) {
        hasMemo = hasMemo || IsMemoType(column.type);
        recordLength += column.length;
    }
    // With a memo: 0x8C at level 7, 0x83 at level III, 0x8B otherwise. Without one: 0x04 at level
    // 7, else 0x03.
    std::uint8_t version = level7 ? (hasMemo ? 0x8C : 0x04)
                                  : (hasMemo ? (spec.level == TableLevel::DBase3 ? 0x83 : 0x8B) : 0x03);
    std::size_t start = level7 ? kLevel7DescriptorsStart : kDbfPrefixLength;
    const dbf::DescriptorLayout& layout = level7 ? dbf::kLevel7Descriptor : dbf::kDescriptor;
    // The fixed part, one descriptor per column and a terminator byte. The zero fill leaves the
    // unset counts, flags and name padding as NULs, and the record count starts at 0.
    std::string header(start + layout.size * spec.columns.size() + 1, '\0');
    char* p = header.data();
    p[dbf::kVersion] = static_cast<char>(version);
    for (int i = 0; i < 3; ++i)
        p[dbf::kUpdated + i] = date[i];
    // The stored header length is exactly the size of the string built here.
    PutU16(p + dbf::kHeaderLength, static_cast<std::uint16_t>(header.size()));
    PutU16(p + dbf::kRecordLength, static_cast<std::uint16_t>(recordLength));
    p[dbf::kProductionIndex] = spec.tags.empty() ? 0x00 : 0x01;
    p[dbf::kLanguageDriver] = static_cast<char>(spec.languageDriver);
    if (level7) {
        // Level 7 also names the driver in the header. For a driver not listed here the name stays
        // all NULs.
        const char* name = spec.languageDriver == 0x57   ? "DBWINUS0"
                           : spec.languageDriver == 0x58 ? "DBWINWE0"
                           : spec.languageDriver == 0x01 ? "DB437US0"
                           : spec.languageDriver == 0x02 ? "DB850US0"
                                                         : "";
        for (std::size_t i = 0; name[i] != '\0'; ++i)
            p[dbf::kDriverName + i] = name[i];
    }
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
        const ColumnSpec& column = spec.columns[i];
        char* d = p + start + i * layout.size;
        // Names are stored uppercased; the bytes after the name stay NUL from the zero fill.
        for (std::size_t c = 0; c < column.name.size(); ++c)
            d[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(column.name[c])));
        d[layout.type] = column.type;
        d[layout.length] = static_cast<char>(column.length);
        d[layout.decimals] = static_cast<char>(column.decimals);
        // Auto-increment columns start their next value at 1.
        if (level7 && FieldTypeOf(column.type).autoIncrement)
            PutU32(d + layout.autoIncrement, 1);
        // A column is marked indexed only when some tag's expression is just its name, compared
        // ignoring case.
        for (const TagSpec& tag : spec.tags)
            if (SameNameIgnoringCase(tag.expression, column.name))
                d[layout.indexed] = 0x01;
    }
    header.back() = dbf::kHeaderEnd;
    return header;
}

std::array<char, 3> TodayStamp()
{
    // tm_year counts years since 1900 and tm_mon starts at 0. So the stamp holds the year offset
    // from 1900, a month from 1 to 12 and the day of the month.
    const std::tm local = LocalTime(std::time(nullptr));
    return {static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1), static_cast<char>(local.tm_mday)};
}

std::array<char, 7> DateAndCount(std::array<char, 3> date, std::uint32_t recordCount)
{
    // The three date bytes followed by the record count in little-endian order, one contiguous
    // 7-byte run.
    std::array<char, 7> bytes{date[0], date[1], date[2]};
    PutU32(bytes.data() + 3, recordCount);
    return bytes;
}

}  // namespace korvel::dbase
