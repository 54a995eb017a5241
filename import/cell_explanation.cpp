/*
 * Builds the tooltip text for one staging grid cell. ExplainCell reads the cell's status and, for
 * an omitted or refused value, joins the cause with WhatWasUsed's words for the default now shown;
 * a valid cell gets an empty string.
 */
#include "import/cell_explanation.h"

#include "catalogue/catalogue.h"

namespace korvel {
namespace {

std::string WhatWasUsed(int column, std::string_view text)
{
    if (text.empty())
        return "empty default used";
    // Rows without a code are numbered after the import.
    if (column == kCodeFieldIndex)
        return "automatic code " + std::string(text) + " used";
    return "default " + std::string(text) + " used";
}

}  // namespace

std::string ExplainCell(const ImportState& state, int column, int row)
{
    const std::string used = WhatWasUsed(column, state.grid.Cell(column, row));
    switch (state.grid.Status(column, row)) {
    case csOmitted:
        return "no value; " + used;
    case csInvalid:
        // A refusal recorded by the last import quotes its value and reason. A cell marked
        // csInvalid without one kept that status from an earlier import.
        if (const RefusedValue* refused = FindRefusedValue(state.refused, column, row))
            return "refused: '" + refused->value + "' is " + RefusalReason(*refused) + "; " + used;
        return "refused by an earlier import; " + used;
    default:
        return {};
    }
}

}  // namespace korvel
