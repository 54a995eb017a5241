#pragma once

// The header of a DBF data file: reading it (levels III+, IV/5 and 7, other
// formats refused with a message that names them) and building one for a new
// table. Internal to the engine.
//
// Errors: korvel::Error naming the file and what is wrong with it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/bytes.h"
#include "dbase/dbf_layout.h"
#include "dbase/dbt_layout.h"
#include "dbase/field_descriptor.h"
#include "dbase/field_types.h"
#include "dbase/table_spec.h"

namespace korvel::dbase {

struct DbfHeader {
    std::uint8_t version = 0;
    TableLevel level = TableLevel::DBase4;
    MemoFormat memoFormat = MemoFormat::None;  // as the version byte says
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t transactionFlag = 0;
    std::uint8_t encryptionFlag = 0;
    bool productionIndex = false;
    std::uint8_t languageDriver = 0;
    std::string languageDriverName;              // level 7 only
    std::vector<FieldDescriptor> fields;
    std::vector<std::size_t> descriptorOffsets;  // where each field's descriptor starts in the header
};

// The header length and version that the first 32 bytes give, after refusing
// any format other than dBASE III+/IV/5/7.
struct DbfPrefix {
    std::uint8_t version = 0;
    std::uint16_t headerLength = 0;
};
DbfPrefix ParseDbfPrefix(std::string_view first32, const std::string& fileName);

// Parses the whole header (`bytes` holds exactly headerLength bytes).
DbfHeader ParseDbfHeader(std::string_view bytes, const std::string& fileName);

// The memo file form of a table with memo columns: as the version byte says,
// else by level.
MemoFormat MemoFormatOf(const DbfHeader& header);

// What is wrong with the room a data file of `fileSize` bytes gives the
// records the header counts: fewer records than counted, or a whole record or
// more after them (`byteAfterRecords`: the first byte there, which may be the
// end-of-file marker). Empty when they fit.
std::optional<std::string> RecordRoomFault(const DbfHeader& header, std::uint64_t fileSize, char byteAfterRecords);

// Throws when the table's columns cannot be written safely (record length
// other than the fields' sum, field lengths a type cannot have, ...).
void CheckDbfWritable(const DbfHeader& header, const std::string& fileName);

// The header of a new empty table (up to and including the 0x0D terminator);
// byte 28 says whether it has a production index (it has when spec.tags is not empty).
std::string BuildDbfHeader(const TableSpec& spec, std::array<char, 3> date);

// Today as the three header date bytes (year - 1900, month, day).
std::array<char, 3> TodayStamp();

// Header bytes 1..7: date and record count.
std::array<char, 7> DateAndCount(std::array<char, 3> date, std::uint32_t recordCount);

}  // namespace korvel::dbase
