#include "import/automatic_codes.h"

#include <algorithm>
#include <string>

#include "catalogue/catalogue.h"
#include "import/text_rules.h"

namespace korvel {
namespace {

constexpr std::size_t kUsedCodesMinimum = 128000;

// The number an automatic code of that text would have, from 1 to `highest`,
// or 0 when no automatic code is that text. Automatic codes are the canonical
// texts of whole numbers (NormalizeWholeNumber's) from 1 on: digits without a
// leading zero. Read without a parse, as the grid's codes are mostly text.
std::size_t AutomaticCodeNumber(std::string_view code, std::size_t highest)
{
    if (code.empty() || code[0] == '0')
        return 0;
    std::size_t number = 0;
    for (const char c : code) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + static_cast<std::size_t>(c - '0');
        if (number > highest)
            return 0;
    }
    return number;
}

// A code blocks a number exactly when an automatic code could be the same text.
void MarkUsedCodes(ImportState& state)
{
    StagingGrid& grid = state.grid;
    const std::size_t highest = std::max<std::size_t>(kUsedCodesMinimum, static_cast<std::size_t>(grid.RowCount()));
    state.UsedCodes.assign(highest + 1, 0);
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (const std::size_t number = AutomaticCodeNumber(grid.Cell(kCodeFieldIndex, row), highest))
            state.UsedCodes[number] = 1;
    }
}

}  // namespace

void AssignMissingCodes(ImportState& state)
{
    MarkUsedCodes(state);
    StagingGrid& grid = state.grid;
    std::size_t candidate = 1;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!TrimControlAndBlanks(grid.Cell(kCodeFieldIndex, row)).empty())
            continue;
        // The array covers at least one number per row, so the candidate never passes its end.
        while (candidate < state.UsedCodes.size() && state.UsedCodes[candidate] != 0)
            ++candidate;
        grid.SetCell(kCodeFieldIndex, row, std::to_string(candidate));
        ++candidate;
    }
    state.MissingCodeCount = 0;
}

}  // namespace korvel
