/*
 * Turns tab-delimited text into a TabFile: the content is cut at each LF with a trailing CR
 * dropped, the first line gives the header names and every later line becomes one row. Each line
 * is split at raw tabs first and each part is then unescaped, so an escaped \t never splits a
 * value. A row must have exactly as many values as the header has names. Values are copied into
 * std::string, so the result does not point into `content`.
 */
#include "tab_file.h"


#include "common/error.h"

namespace korvel::kvtable {

namespace {

// Gives -1 for any character that is not a hex digit, which Unescape treats as a bad \x escape.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `line` is used only in error messages. For example, the raw text a\x41b gives aAb, and a value
// that ends in a single backslash is rejected.
std::string Unescape(std::string_view raw, int line)
{
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            value += raw[i];
            continue;
        }
        if (i + 1 >= raw.size())
            throw Error("line " + std::to_string(line) + ": a value ends with a lone backslash");
        char kind = raw[++i];
        switch (kind) {
        case '\\': value += '\\'; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 'x': {
            // Each digit is looked up only if it lies inside `raw`, so a cut-off escape such as
            // \x4 at the end of a value raises the error.
            int high = i + 1 < raw.size() ? HexDigit(raw[i + 1]) : -1;
            int low = i + 2 < raw.size() ? HexDigit(raw[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw Error("line " + std::to_string(line) + ": \\x needs two hex digits");
            // The high digit is worth 16 times the low one, so \xe9 gives 14 * 16 + 9 = 233. The i
            // += 2 skips both digits, and the loop's ++i then moves past them.
            value += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            throw Error("line " + std::to_string(line) + ": unknown escape \\" + std::string(1, kind));
        }
    }
    return value;
}

// A line with n tabs gives n + 1 parts, and empty parts are kept: "a\t" gives "a" and "", and an
// empty line gives one empty part. The parts are views into `line`.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace

TabFile ParseTabFile(std::string_view content)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final LF adds no extra line, because the loop stops once start reaches the end. A blank
    // line before it does add one, which has a single empty value and so only fits a one-column
    // header.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty() || lines[0].empty())
        throw Error("line 1: expected a header line of column names");

    TabFile file;
    for (std::string_view name : SplitTabs(lines[0]))
        file.header.push_back(Unescape(name, 1));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i + 1);
        std::vector<std::string_view> parts = SplitTabs(lines[i]);
        if (parts.size() != file.header.size())
            throw Error("line " + std::to_string(lineNumber) + ": " + std::to_string(parts.size()) + " values for " +
                        std::to_string(file.header.size()) + " columns");
        std::vector<std::string> row;
        for (std::string_view part : parts)
            row.push_back(Unescape(part, lineNumber));
        file.rows.push_back(std::move(row));
        file.lineNumbers.push_back(lineNumber);
    }
    return file;
}

}  // namespace korvel::kvtable
