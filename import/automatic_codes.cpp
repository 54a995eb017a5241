#include "import/automatic_codes.h"

#include <algorithm>
#include <string>

#include "catalogue/catalogue.h"
#include "import/number_rules.h"
#include "import/text_rules.h"

namespace korvel {
namespace {

constexpr std::size_t kUsedCodesMinimum = 128000;

// A code blocks a number exactly when an automatic code could be the same text.
void MarkUsedCodes(ImportState& state)
{
    StagingGrid& grid = state.grid;
    const std::size_t highest = std::max<std::size_t>(kUsedCodesMinimum, static_cast<std::size_t>(grid.RowCount()));
    state.UsedCodes.assign(highest + 1, 0);
    for (int row = 1; row < grid.RowCount(); ++row) {
        const std::string_view code = grid.Cell(kCodeFieldIndex, row);
        const std::optional<WholeNumber> number = NormalizeWholeNumber(code);
        if (!number || number->text != code)
            continue;
        if (number->value >= 1 && static_cast<std::size_t>(number->value) <= highest)
            state.UsedCodes[static_cast<std::size_t>(number->value)] = 1;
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
