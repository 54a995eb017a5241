/*
 * Turns a tab-separated header line into a proposed field order. MatchHeaderColumns splits and
 * unquotes each column and matches its simplified name against catalogue captions and table column
 * names. FieldOrderFromHeader turns those matches into slots. ReadHeaderLine and HeaderLine fetch
 * the first line from a file or from its content, converting it from UTF-8 as the import does.
 */
#include "import/field_order_from_header.h"

#include <array>
#include <fstream>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "import/import_file.h"

namespace korvel {

namespace {

// Letters and digits only, in lower case.
std::string Simplified(std::string_view name)
{
    std::string simple;
    // Bytes outside ASCII letters and digits, high Windows-1252 bytes included, are dropped, so
    // "Qty Weight" and "qty_weight" both become "qtyweight".
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            simple += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            simple += c;
    }
    return simple;
}

// The catalogue index of the field the name stands for, or -1.
int FieldNamed(std::string_view name)
{
    const std::string simple = Simplified(name);
    if (simple.empty())
        return -1;
    // The first field in catalogue order whose caption or column name simplifies alike wins.
    for (int field = 0; field < kFieldCount; ++field) {
        const Db_Type& entry = Db_Fields[static_cast<std::size_t>(field)];
        if (Simplified(entry.Caption) == simple || Simplified(entry.FieldName) == simple)
            return field;
    }
    return -1;
}

}  // namespace

std::vector<HeaderColumn> MatchHeaderColumns(std::string_view headerLine)
{
    std::vector<HeaderColumn> columns;
    std::array<int, kFieldCount> namedBy;
    // Per field, the index of the first column that named it, or -1 until one does.
    namedBy.fill(-1);
    while (true) {
        const std::size_t tab = headerLine.find('\t');
        HeaderColumn column;
        column.name = UnquoteValue(headerLine.substr(0, tab));
        column.field = FieldNamed(column.name);
        if (column.field >= 0) {
            int& first = namedBy[static_cast<std::size_t>(column.field)];
            // If columns 0 and 3 name the same field, column 3 gets takenBy 0, and its Matched()
            // is false.
            if (first >= 0)
                column.takenBy = first;
            else
                first = static_cast<int>(columns.size());
        }
        columns.push_back(std::move(column));
        if (tab == std::string_view::npos)
            break;
        headerLine.remove_prefix(tab + 1);
    }
    return columns;
}

FieldOrder FieldOrderFromHeader(std::string_view headerLine)
{
    FieldOrder order;
    std::array<bool, kFieldCount> named{};
    for (const HeaderColumn& column : MatchHeaderColumns(headerLine)) {
        if (column.Matched()) {
            named[static_cast<std::size_t>(column.field)] = true;
            order.slots.push_back({std::string(Db_Fields[static_cast<std::size_t>(column.field)].Caption), true});
        } else {
            // An unmatched or duplicate column keeps its place as a ticked skip slot, so later
            // columns still line up with the file's tabs.
            order.slots.push_back({std::string(Db_Fields[kSkipFieldIndex].Caption), true});
        }
    }
    for (int field = 0; field < kFieldCount; ++field)
        if (!named[static_cast<std::size_t>(field)])
            order.slots.push_back({std::string(Db_Fields[static_cast<std::size_t>(field)].Caption), false});
    return order;
}

std::string ReadHeaderLine(const std::filesystem::path& path, TextEncoding encoding)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reading stops at the first CR, LF or NUL. A file that cannot be opened gives an empty line,
    // because get fails at once.
    for (char c; in.get(c) && c != '\r' && c != '\n' && c != '\0';)
        line += c;
    bool utf8 = encoding == TextEncoding::Utf8;
    // A line that is plain ASCII reads the same either way, and one that is not
    // UTF-8 makes the file no UTF-8 either: only else must the whole file decide.
    if (encoding == TextEncoding::Auto && LooksLikeUtf8(line)) {
        try {
            utf8 = FileLooksLikeUtf8(path.string());  // the whole file decides, as in the import
        } catch (const Error&) {
            utf8 = false;  // gone since its first line was read: the import will say so
        }
    }
    if (utf8) {
        std::vector<UnconvertibleCharacter> reportedByTheImport;
        line.resize(ConvertUtf8ToWindows1252(line.data(), line.size(), reportedByTheImport));
    }
    return line;
}

std::string HeaderLine(std::string_view content, TextEncoding encoding)
{
    // With no line end, find_first_of gives npos, and the whole content becomes the line.
    std::string line(content.substr(0, content.find_first_of("\r\n")));
    // Unlike ReadHeaderLine, the Auto test runs on the whole content, which is already in memory.
    if (encoding == TextEncoding::Utf8 || (encoding == TextEncoding::Auto && LooksLikeUtf8(content))) {
        std::vector<UnconvertibleCharacter> reportedByTheImport;
        line.resize(ConvertUtf8ToWindows1252(line.data(), line.size(), reportedByTheImport));
    }
    return line;
}

}  // namespace korvel
