#pragma once

// A field order proposed from the column names of an import file's header
// line, so that a supplier's file with headers needs no hand-made order.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/text_encoding.h"
#include "settings/field_order.h"

namespace korvel {

// One slot per column of `headerLine` (split at tabs and unquoted as the
// reader does): the catalogue field whose caption or table column name the
// column's name equals, ignoring letter case, blanks and punctuation ("short
// desc", "ShortDesc", "PRODUCT", "Qty Weight"), ticked; "<SKIP Field>", ticked,
// for a name that matches nothing or a field an earlier column took. Then
// every field no column named, unticked, so that it takes its default.
FieldOrder FieldOrderFromHeader(std::string_view headerLine);

// What FieldOrderFromHeader made of one column of the header.
struct HeaderColumn {
    std::string name;    // as the header has it, unquoted
    int field = -1;      // the catalogue field it names; -1: none
    int takenBy = -1;    // when an earlier column named the same field: that column's index, and the column is skipped
    bool Matched() const { return field >= 0 && takenBy < 0; }
    bool operator==(const HeaderColumn&) const = default;
};

// The header's columns in order, each with the field it stands for.
std::vector<HeaderColumn> MatchHeaderColumns(std::string_view headerLine);

// The first line of the file, without its line end; up to the first NUL, as
// the reader reads, and converted from UTF-8 as the import would convert it
// (a character without a Windows-1252 form becomes "?"; the import reports it).
// Empty when the file cannot be read.
std::string ReadHeaderLine(const std::filesystem::path& path, TextEncoding encoding = TextEncoding::Windows1252);

// The first line of a file's content (read by ReadImportFile, up to its NUL),
// converted as ReadHeaderLine converts it, with the whole content deciding
// whether it looks like UTF-8.
std::string HeaderLine(std::string_view content, TextEncoding encoding = TextEncoding::Windows1252);

}  // namespace korvel
