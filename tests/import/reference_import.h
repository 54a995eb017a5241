#pragma once

// The import done the plain way, straight from its rules: the file read whole,
// judged by LooksLikeText, cut at its first NUL (what follows counted line by
// line), divided into lines byte by byte, lines without content skipped, every
// ticked slot's token unquoted and passed to CheckFieldValue, every unticked
// slot given GetDefaultValue, every cell written with SetCell, and the rows
// numbered by AssignMissingCodes, every refusal noted as it happens. ImportFile, which
// takes short cuts for speed, must leave exactly the same grid, statuses,
// refused values and reports behind.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "import/automatic_codes.h"
#include "import/import_file.h"
#include "import/text_encoding.h"
#include "import/text_file_check.h"
#include "common/trim.h"
#include "import/value_check.h"

namespace korvel::test {

// What an import reports besides the grid.
struct ImportReport {
    std::optional<std::string> error;          // the message of a korvel::Error that ended it
    std::optional<ImportOutcome> outcome;      // unless an error ended it
    LeftOutLines leftOut;                      // as reported
    std::vector<std::pair<int, int>> fieldErrors;  // (slot, row) in the order reported
    std::uint64_t total = 0;                   // the progress maximum
    std::uint64_t done = 0;                    // the last progress
    int progressCalls = 0;

    friend bool operator==(const ImportReport&, const ImportReport&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ImportReport& report)
    {
        out << "error " << report.error.value_or("none") << ", outcome "
            << (report.outcome ? static_cast<int>(*report.outcome) : -1) << ", " << report.leftOut.blankLines
            << " blank lines, NUL on line " << report.leftOut.nulLine << " with " << report.leftOut.unread.lines
            << " lines after it" << (report.leftOut.unread.restOfLine ? " and the rest of its own" : "") << ", "
            << report.fieldErrors.size()
            << " field errors, total " << report.total << ", done " << report.done << " in "
            << report.progressCalls << " steps";
        return out;
    }
};

inline ImportCallbacks RecordingCallbacks(ImportReport& report)
{
    ImportCallbacks callbacks;
    callbacks.started = [&report](std::uint64_t total) { report.total = total; };
    callbacks.progress = [&report](std::uint64_t done) {
        report.done = done;
        ++report.progressCalls;
    };
    callbacks.fieldError = [&report](int slot, int row) { report.fieldErrors.emplace_back(slot, row); };
    callbacks.leftOut = [&report](const LeftOutLines& leftOut) { report.leftOut = leftOut; };
    return callbacks;
}

// Runs ImportFile on `state` and records what it reports.
inline ImportReport RunImportFile(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                                  const ImportRequest& request)
{
    ImportReport report;
    try {
        report.outcome = ImportFile(state, order, defaults, request, RecordingCallbacks(report));
    } catch (const Error& e) {
        report.error = e.what();
    }
    return report;
}

inline std::vector<std::string> PlainLines(std::string_view content)
{
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < content.size() && content[i] != '\0') {
        std::string line;
        while (i < content.size() && content[i] != '\r' && content[i] != '\n' && content[i] != '\0')
            line += content[i++];
        lines.push_back(line);
        if (i < content.size() && content[i] == '\r')
            ++i;
        if (i < content.size() && content[i] == '\n')
            ++i;
    }
    return lines;
}

// Empty, or only tabs and blanks.
inline bool PlainBlank(std::string_view line)
{
    return line.find_first_not_of("\t ") == std::string_view::npos;
}

// What follows the first NUL of `content`: the line it stands on (from 1),
// whether that line goes on with something besides NULs, tabs and blanks, and
// how many later lines hold such a thing.
inline LeftOutLines PlainNulTail(std::string_view content)
{
    LeftOutLines leftOut;
    const std::size_t nul = content.find('\0');
    if (nul == std::string_view::npos)
        return leftOut;
    int line = 1;
    for (std::size_t i = 0; i < nul; ++i) {
        if (content[i] == '\r' && i + 1 < nul && content[i + 1] == '\n')
            ++i;
        if (content[i] == '\r' || content[i] == '\n')
            ++line;
    }
    std::vector<std::string> lines;  // the NUL's line from the NUL on, then the later ones
    std::string text;
    for (std::size_t i = nul + 1; i < content.size(); ++i) {
        if (content[i] == '\r' || content[i] == '\n') {
            lines.push_back(text);
            text.clear();
            if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
                ++i;
        } else if (content[i] != '\0') {
            text += content[i];
        }
    }
    if (!text.empty() || lines.empty())
        lines.push_back(text);
    leftOut.unread.restOfLine = !PlainBlank(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i)
        leftOut.unread.lines += PlainBlank(lines[i]) ? 0 : 1;
    if (leftOut.unread.Any())
        leftOut.nulLine = line;
    return leftOut;
}

inline void PlainClearRowOne(ImportState& state)
{
    for (int column = 0; column < kFieldCount; ++column) {
        state.grid.SetCell(column, 1, "");
        state.grid.SetStatus(column, 1, csValid);
    }
}

inline std::string PlainToken(std::string& rest)
{
    const std::size_t tab = rest.find('\t');
    std::string token = rest.substr(0, tab);
    rest = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
    return token;
}

// Drops the refused value that an earlier slot of the row left in the cell.
inline void ForgetRefusal(std::vector<RefusedValue>& refused, int row, int field)
{
    for (auto it = refused.rbegin(); it != refused.rend() && it->row == row; ++it) {
        if (it->field == field) {
            refused.erase(std::next(it).base());
            return;
        }
    }
}

// The plain import of a regular file at request.path into `state`.
inline ImportReport ReferenceImport(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                                    const ImportRequest& request)
{
    ImportReport report;
    state.MissingCodeCount = 0;
    state.grid.SetRowCount(2);
    state.refused.clear();
    std::ifstream in(request.path, std::ios::binary);
    if (!in) {
        report.error = "File not found";
        return report;
    }
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!LooksLikeText(std::string_view(file).substr(0, kFirstBlockSize))) {
        PlainClearRowOne(state);
        report.outcome = ImportOutcome::NotText;
        return report;
    }
    report.total = file.size();
    std::string content = file.substr(0, file.find('\0'));
    if (request.encoding == TextEncoding::Utf8 ||
        (request.encoding == TextEncoding::Auto && LooksLikeUtf8(content))) {
        std::vector<UnconvertibleCharacter> unconvertible;
        content.resize(ConvertUtf8ToWindows1252(content.data(), content.size(), unconvertible));
    }
    const std::vector<std::string> lines = PlainLines(content);
    LeftOutLines leftOut = PlainNulTail(file);
    try {
        int row = 0;
        for (std::size_t index = request.firstLineIsHeader ? 1 : 0; index < lines.size(); ++index) {
            if (PlainBlank(lines[index])) {
                ++leftOut.blankLines;
                continue;
            }
            ++row;
            report.done += lines[index].size();
            ++report.progressCalls;
            state.grid.SetRowCount(row + 1);
            std::string rest = lines[index];
            for (std::size_t slot = 0; slot < order.slots.size(); ++slot) {
                const int field = GetFieldIndex(order.slots[slot].caption);
                const bool ticked = order.slots[slot].ticked;
                if (field == -1) {
                    report.fieldErrors.emplace_back(static_cast<int>(slot), row);
                } else if (field == kSkipFieldIndex) {
                    if (ticked)
                        PlainToken(rest);
                } else if (ticked) {
                    const std::string value = UnquoteValue(PlainToken(rest));
                    ForgetRefusal(state.refused, row, field);
                    state.grid.SetStatus(field, row, csValid);
                    CellStatus status = csValid;
                    const std::string text = CheckFieldValue(value, field, status, state.MissingCodeCount, defaults,
                                                             request.decimalSeparator);
                    state.grid.SetStatus(field, row, status);
                    state.grid.SetCell(field, row, text);
                    if (status == csInvalid) {
                        const std::string_view checked = TrimControlAndBlanks(value);
                        state.refused.push_back({row, field, std::string(checked), static_cast<int>(index) + 1,
                                                 request.decimalSeparator});
                    }
                } else {
                    ForgetRefusal(state.refused, row, field);
                    state.grid.SetStatus(field, row, csOmitted);
                    state.grid.SetCell(field, row, GetDefaultValue(field, state.MissingCodeCount, defaults));
                }
            }
        }
        if (leftOut.Any())
            report.leftOut = leftOut;
        if (row == 0) {
            PlainClearRowOne(state);
            report.outcome = ImportOutcome::NoProducts;
        } else {
            report.outcome = ImportOutcome::Completed;
        }
        if (state.MissingCodeCount > 0)
            AssignMissingCodes(state);
    } catch (const Error& e) {
        report.error = e.what();
    }
    std::sort(state.refused.begin(), state.refused.end(),
              [](const RefusedValue& a, const RefusedValue& b) { return std::tie(a.row, a.field) < std::tie(b.row, b.field); });
    return report;
}

// The first difference between two grids (every cell ever allocated in either,
// row count, statuses, MissingCodeCount, refused values), or empty when there
// is none.
inline std::string FirstDifference(const ImportState& actual, const ImportState& expected, int rowsToCompare)
{
    if (actual.grid.RowCount() != expected.grid.RowCount())
        return "row count " + std::to_string(actual.grid.RowCount()) + " instead of " +
               std::to_string(expected.grid.RowCount());
    if (actual.MissingCodeCount != expected.MissingCodeCount)
        return "MissingCodeCount " + std::to_string(actual.MissingCodeCount) + " instead of " +
               std::to_string(expected.MissingCodeCount);
    const auto printed = [](const RefusedValue& value) {
        return "(row " + std::to_string(value.row) + ", field " + std::to_string(value.field) + ", '" + value.value +
               "', line " + std::to_string(value.line) + ", read with '" + value.decimalSeparator + "', " +
               RefusalReason(value) + ")";
    };
    for (std::size_t i = 0; i < std::max(actual.refused.size(), expected.refused.size()); ++i) {
        const std::string have = i < actual.refused.size() ? printed(actual.refused[i]) : "none";
        const std::string want = i < expected.refused.size() ? printed(expected.refused[i]) : "none";
        if (have != want)
            return "refused value " + have + " instead of " + want;
    }
    for (int row = 0; row < rowsToCompare; ++row) {
        for (int column = 0; column < kFieldCount; ++column) {
            const std::string where = " at column " + std::to_string(column) + ", row " + std::to_string(row);
            if (actual.grid.Cell(column, row) != expected.grid.Cell(column, row))
                return "text '" + std::string(actual.grid.Cell(column, row)) + "' instead of '" +
                       std::string(expected.grid.Cell(column, row)) + "'" + where;
            if (actual.grid.Status(column, row) != expected.grid.Status(column, row))
                return "status " + std::to_string(actual.grid.Status(column, row)) + " instead of " +
                       std::to_string(expected.grid.Status(column, row)) + where;
        }
    }
    return {};
}

}  // namespace korvel::test
