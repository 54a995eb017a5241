#include "import/refused_values.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>

#include "catalogue/catalogue.h"
#include "import/number_rules.h"

namespace korvel {
namespace {

// Why a whole-number rule refuses `value`: no whole number, or one outside
// [lowest, highest] (`outOfRange` says how); empty when it passes.
std::string WholeNumberReason(std::string_view value, std::int32_t lowest, std::int32_t highest,
                              std::string_view outOfRange)
{
    const std::optional<WholeNumber> number = NormalizeWholeNumber(value);
    if (!number)
        return "not a whole number";
    return number->value < lowest || number->value > highest ? std::string(outOfRange) : "";
}

template <typename Refusal>
bool RowThenField(const Refusal& a, const Refusal& b)
{
    return std::tie(a.row, a.field) < std::tie(b.row, b.field);
}

}  // namespace

std::string RefusalReason(int field, std::string_view value, char decimalSeparator)
{
    const Db_Type& type = Db_Fields.at(static_cast<std::size_t>(field));
    switch (type.Rule) {
    case ValueRule::Text:
        if (value.size() > static_cast<std::size_t>(type.Size))
            return "longer than " + std::to_string(type.Size) + " characters";
        return {};
    case ValueRule::Decimal: {
        const std::optional<std::string> normal = NormalizeDecimal(value, decimalSeparator);
        if (!normal)
            return "not a number";
        return normal->front() == '-' ? "below zero" : "";
    }
    case ValueRule::TableNumber:
        return WholeNumberReason(value, 0, 6, "not from 0 to 6");
    case ValueRule::PositiveWholeNumber:
        return WholeNumberReason(value, 1, std::numeric_limits<std::int32_t>::max(), "below 1");
    case ValueRule::Flag:
    case ValueRule::MultiLine:
    case ValueRule::None:
        break;
    }
    return {};
}

std::string RefusalReason(const RefusedValue& refused)
{
    return RefusalReason(refused.field, refused.value, refused.decimalSeparator);
}

void SettleRefusedValues(std::vector<RefusedCell>& collected, const StagingGrid& grid, const RowLines& lines,
                         char decimalSeparator, std::vector<RefusedValue>& into)
{
    // The import walks rows in order and, with slots in catalogue order, fields
    // too; otherwise a stable sort keeps the later of two slots of one field last.
    if (!std::is_sorted(collected.begin(), collected.end(), RowThenField<RefusedCell>))
        std::stable_sort(collected.begin(), collected.end(), RowThenField<RefusedCell>);
    const std::size_t before = into.size();
    try {
        into.reserve(before + collected.size());
        for (std::size_t i = 0; i < collected.size(); ++i) {
            const RefusedCell& cell = collected[i];
            const bool overwritten = i + 1 < collected.size() && !RowThenField(cell, collected[i + 1]);
            // A later slot of the field may have filled the cell after all; only
            // rows within the count are shown.
            if (overwritten || cell.row >= grid.RowCount() || grid.Status(cell.field, cell.row) != csInvalid)
                continue;
            into.push_back({cell.row, cell.field, std::string(cell.value), lines.Line(cell.row),
                            decimalSeparator});
        }
    } catch (...) {
        into.erase(into.begin() + static_cast<std::ptrdiff_t>(before), into.end());
        throw;
    }
}

const RefusedValue* FindRefusedValue(const std::vector<RefusedValue>& refused, int column, int row)
{
    RefusedValue key;
    key.row = row;
    key.field = column;
    const auto found = std::lower_bound(refused.begin(), refused.end(), key, RowThenField<RefusedValue>);
    if (found == refused.end() || found->row != row || found->field != column)
        return nullptr;
    return &*found;
}

}  // namespace korvel
