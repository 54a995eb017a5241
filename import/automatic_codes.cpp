#include "import/automatic_codes.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "common/trim.h"
#include "common/whole_number_text.h"

namespace korvel {
namespace {

// The number an automatic code of that text would have, from 1 to `highest`,
// or 0 when no automatic code is that text. Automatic codes are the canonical
// texts of whole numbers (NormalizeWholeNumber's) from 1 on: digits without a
// leading zero. Read without a parse, as the grid's codes are mostly text.
std::size_t AutomaticCodeNumber(std::string_view code, std::size_t highest)
{
    const std::optional<std::uint64_t> number = ReadCanonicalWholeNumber(code);
    return number && *number >= 1 && *number <= highest ? static_cast<std::size_t>(*number) : 0;
}

// Entries 1 to the highest number an automatic code may take in a grid of
// `rowCount` rows: at least one number per row.
std::size_t UsedCodesSize(int rowCount)
{
    return std::max<std::size_t>(kLeastCodeNumbers, static_cast<std::size_t>(rowCount)) + 1;
}

// A code blocks a number exactly when an automatic code could be the same text.
template <typename Cells>
RowCodes ReadCodes(const Cells& cells, int first, int last)
{
    RowCodes codes;
    codes.used.assign(UsedCodesSize(cells.RowCount()), 0);
    const std::size_t highest = codes.used.size() - 1;
    for (int row = first; row < last; ++row) {
        const std::string_view code = cells.Cell(kCodeFieldIndex, row);
        if (const std::size_t number = AutomaticCodeNumber(code, highest))
            codes.used[number] = 1;
        else if (TrimControlAndBlanks(code).empty())
            codes.missing.push_back(row);
    }
    return codes;
}

}  // namespace

RowCodes ReadRowCodes(const StagingGrid::RowWriter& writer, int first, int last)
{
    return ReadCodes(writer, first, last);
}

void AssignMissingCodes(ImportState& state)
{
    const RowCodes codes = ReadCodes(state.grid, 1, state.grid.RowCount());
    AssignMissingCodes(state, {&codes, 1});
}

void AssignMissingCodes(ImportState& state, std::span<const RowCodes> reads)
{
    state.UsedCodes.assign(UsedCodesSize(state.grid.RowCount()), 0);
    for (const RowCodes& read : reads) {
        assert(read.used.size() == state.UsedCodes.size());
        for (std::size_t number = 0; number < read.used.size(); ++number)
            state.UsedCodes[number] |= read.used[number];
    }
    std::size_t candidate = 1;
    for (const RowCodes& read : reads) {
        for (const int row : read.missing) {
            // The array covers at least one number per row, so the candidate never passes its end.
            while (candidate < state.UsedCodes.size() && state.UsedCodes[candidate] != 0)
                ++candidate;
            state.grid.SetCell(kCodeFieldIndex, row, std::to_string(candidate));
            ++candidate;
        }
    }
    state.MissingCodeCount = 0;
}

namespace {

// The number whose canonical text `code` is (digits, no leading zero, at
// least 1), or none; codes too long for 64 bits are no number that the
// renumbering can reach.
std::optional<std::uint64_t> CanonicalNumber(std::string_view code)
{
    const std::optional<std::uint64_t> number = ReadCanonicalWholeNumber(code);
    if (number == 0u)
        return std::nullopt;
    return number;
}

template <typename Counted>
std::size_t CountRows(const StagingGrid& grid, const ProductCodes& existing, Counted counted)
{
    std::size_t count = 0;
    for (int row = 1; row < grid.RowCount(); ++row)
        if (counted(row) && existing.contains(std::string(grid.Cell(kCodeFieldIndex, row))))
            ++count;
    return count;
}

}  // namespace

bool HasAutomaticCode(const StagingGrid& grid, int row)
{
    return grid.Status(kCodeFieldIndex, row) != csValid;
}

std::size_t CountRowsWithCodesAmong(const StagingGrid& grid, const ProductCodes& existing)
{
    return CountRows(grid, existing, [](int) { return true; });
}

std::size_t CountAutomaticCodesAmong(const StagingGrid& grid, const ProductCodes& existing)
{
    return CountRows(grid, existing, [&grid](int row) { return HasAutomaticCode(grid, row); });
}

std::uint64_t FirstNumberAfterCodes(const ProductCodes& existing)
{
    std::uint64_t highest = 0;
    for (const std::string& code : existing)
        if (const std::optional<std::uint64_t> number = CanonicalNumber(code); number && *number <= kLeastCodeNumbers)
            highest = std::max(highest, *number);
    return highest + 1;
}

void RenumberAutomaticCodes(StagingGrid& grid, const ProductCodes& existing)
{
    const std::uint64_t first = FirstNumberAfterCodes(existing);
    std::unordered_set<std::uint64_t> taken;
    const auto take = [&](std::string_view code) {
        if (const std::optional<std::uint64_t> number = CanonicalNumber(code); number && *number >= first)
            taken.insert(*number);
    };
    for (const std::string& code : existing)
        take(code);
    for (int row = 1; row < grid.RowCount(); ++row)
        if (!HasAutomaticCode(grid, row))
            take(grid.Cell(kCodeFieldIndex, row));

    std::uint64_t candidate = first;
    for (int row = 1; row < grid.RowCount(); ++row) {
        if (!HasAutomaticCode(grid, row))
            continue;
        while (taken.contains(candidate))
            ++candidate;
        grid.SetCell(kCodeFieldIndex, row, std::to_string(candidate));
        ++candidate;
    }
}

}  // namespace korvel
