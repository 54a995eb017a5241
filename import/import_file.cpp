#include "import/import_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/automatic_codes.h"
#include "import/read_whole_file.h"
#include "import/text_rules.h"
#include "import/value_check.h"

namespace korvel {
namespace {

// Calls `onLine` for every line of `content` (which holds no NUL): a line ends
// at CR, LF or CR LF, and a final line without terminator counts.
template <typename OnLine>
void ForEachLine(std::string_view content, OnLine&& onLine)
{
    const char* const begin = content.data();
    const char* const end = begin + content.size();
    // The next CR and the next LF, each searched again only once passed, so a
    // line costs two fast scans instead of a byte-by-byte loop.
    auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    const char* nextCr = next(begin, '\r');
    const char* nextLf = next(begin, '\n');
    const char* pos = begin;
    while (pos < end) {
        if (nextCr < pos)
            nextCr = next(pos, '\r');
        if (nextLf < pos)
            nextLf = next(pos, '\n');
        const char* lineEnd = std::min(nextCr, nextLf);
        onLine(std::string_view(pos, static_cast<std::size_t>(lineEnd - pos)));
        pos = lineEnd;
        if (pos < end && *pos == '\r')
            ++pos;
        if (pos < end && *pos == '\n')
            ++pos;
    }
}

// The number of lines, exact for files with LF or CR LF line ends: the room
// the grid needs for what was read.
int EstimateLineCount(std::string_view content)
{
    const char terminator = content.find('\n') != std::string_view::npos ? '\n' : '\r';
    std::size_t lines = 1;
    for (const char* p = content.data(), *end = p + content.size();
         (p = static_cast<const char*>(std::memchr(p, terminator, static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    return static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max() / 2));
}

// The text before the next tab (all of it when there is none); `rest` keeps what follows the tab.
std::string_view TakeToken(std::string_view& rest)
{
    if (rest.empty())
        return {};
    const void* tab = std::memchr(rest.data(), '\t', rest.size());
    if (tab == nullptr) {
        const std::string_view token = rest;
        rest = {};
        return token;
    }
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(tab) - rest.data());
    const std::string_view token = rest.substr(0, length);
    rest.remove_prefix(length + 1);
    return token;
}

bool IsQuoted(std::string_view token)
{
    return !token.empty() && token.front() == '"' && token.back() == '"';
}

struct Slot {
    int field;  // catalogue index, or -1 for a caption that is none
    bool ticked;
};

std::vector<Slot> ResolveSlots(const FieldOrder& order)
{
    std::vector<Slot> slots;
    slots.reserve(order.slots.size());
    for (const FieldOrderSlot& slot : order.slots)
        slots.push_back({GetFieldIndex(slot.caption), slot.ticked});
    return slots;
}

class LineImporter {
public:
    LineImporter(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                 const ImportRequest& request, const ImportCallbacks& callbacks)
        : state_(state), slots_(ResolveSlots(order)), defaults_(defaults), request_(request), callbacks_(callbacks)
    {
    }

    void ImportLine(std::string_view line, int row)
    {
        StagingGrid& grid = state_.grid;
        std::string_view rest = line;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Slot& slot = slots_[i];
            if (slot.field < 0) {
                if (callbacks_.fieldError)
                    callbacks_.fieldError(static_cast<int>(i), row);
                continue;
            }
            if (slot.field == kSkipFieldIndex) {
                if (slot.ticked)
                    TakeToken(rest);
                continue;
            }
            if (!slot.ticked) {
                grid.SetStatus(slot.field, row, csOmitted);
                grid.SetCell(slot.field, row, GetDefaultValue(slot.field, state_.MissingCodeCount, defaults_));
                continue;
            }
            const std::string_view token = TakeToken(rest);
            // Set before the check so that a failing value leaves the cell valid and unwritten.
            grid.SetStatus(slot.field, row, csValid);
            CellStatus status = csValid;
            std::string text;
            if (IsQuoted(token))
                text = CheckFieldValue(UnquoteValue(token), slot.field, status, state_.MissingCodeCount, defaults_,
                                       request_.decimalSeparator);
            else
                text = CheckFieldValue(token, slot.field, status, state_.MissingCodeCount, defaults_,
                                       request_.decimalSeparator);
            grid.SetStatus(slot.field, row, status);
            grid.SetCell(slot.field, row, text);
        }
    }

private:
    ImportState& state_;
    const std::vector<Slot> slots_;
    const DefaultValues& defaults_;
    const ImportRequest& request_;
    const ImportCallbacks& callbacks_;
};

}  // namespace

std::string UnquoteValue(std::string_view token)
{
    if (!IsQuoted(token))
        return std::string(token);
    const std::string_view inner = token.size() <= 2 ? std::string_view() : token.substr(1, token.size() - 2);
    std::string result;
    result.reserve(inner.size());
    bool quotePending = false;
    for (const char c : inner) {
        if (c != '"') {
            result.push_back(c);
        } else if (!quotePending) {
            result.push_back(c);
            quotePending = true;
        } else {
            quotePending = false;
        }
    }
    return result;
}

ImportOutcome ImportFile(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                         const ImportRequest& request, const ImportCallbacks& callbacks)
{
    state.MissingCodeCount = 0;
    state.grid.SetRowCount(2);
    if (TrimControlAndBlanks(request.path).empty())
        return ImportOutcome::NoFileChosen;

    const ImportFileText file = ReadImportFile(request.path);
    const std::string_view content = file.View();
    if (callbacks.started)
        callbacks.started(file.size);

    state.grid.Reserve(EstimateLineCount(content) + 1, content.size());
    LineImporter importer(state, order, defaults, request, callbacks);
    std::size_t lineIndex = 0;
    int row = 0;
    std::uint64_t done = 0;
    ForEachLine(content, [&](std::string_view line) {
        if (lineIndex++ == 0 && request.firstLineIsHeader)
            return;
        ++row;
        done += line.size();
        if (callbacks.progress)
            callbacks.progress(done);
        state.grid.SetRowCount(row + 1);
        importer.ImportLine(line, row);
    });

    if (state.MissingCodeCount > 0)
        AssignMissingCodes(state);
    return ImportOutcome::Completed;
}

}  // namespace korvel
