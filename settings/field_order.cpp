/*
 * Loads, saves and reorders the field order list kept in the settings file's "FieldsOrder"
 * section. A load reads "Fields" and bounds the slot count with SlotCount. It then builds each
 * slot from its "num" and "chk" keys. A save writes every slot whose caption maps back to a field
 * index, all in one write. The move functions ask UpdateOrderButtons first, so a swap happens only
 * when that button would be enabled.
 */
#include "settings/field_order.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/ascii_case.h"
#include "common/whole_number_text.h"
#include "settings/ini_file.h"

namespace korvel {
namespace {

constexpr std::string_view kSection = "FieldsOrder";
constexpr std::int32_t kDefaultSlotCount = 38;

std::string NumKey(std::size_t slot)
{
    return "num" + std::to_string(slot);
}

std::string ChkKey(std::size_t slot)
{
    return "chk" + std::to_string(slot);
}

// The slot that a key "num"+i or "chk"+i names (i in decimal without leading
// zeros, as a save writes it), or nothing for any other key.
std::optional<std::int64_t> SlotOfKey(std::string_view key)
{
    // Ten digits at most keeps the parsed value far inside the signed 64-bit range of the cast
    // below.
    constexpr std::size_t kMostSlotDigits = 10;
    // Needs the three-letter prefix plus at least one digit.
    if (key.size() < 4)
        return std::nullopt;
    const std::string_view prefix = key.substr(0, 3);
    if (!EqualIgnoringAsciiCase(prefix, "num") && !EqualIgnoringAsciiCase(prefix, "chk"))
        return std::nullopt;
    const std::string_view digits = key.substr(3);
    if (digits.size() > kMostSlotDigits)
        return std::nullopt;
    const std::optional<std::uint64_t> slot = ReadCanonicalWholeNumber(digits);
    if (!slot)
        return std::nullopt;
    return static_cast<std::int64_t>(*slot);
}

// How many slots a load creates for a "Fields" of `fields`.
std::int64_t SlotCount(const IniFile& ini, std::int32_t fields)
{
    // Up to the keyless limit the count is taken as given; zero or a negative "Fields" gives no
    // slots.
    if (fields <= kFieldOrderSlotsWithoutKeys)
        return std::max<std::int32_t>(fields, 0);
    std::vector<std::int64_t> keyedSlots;
    for (const std::string& key : ini.KeyNames(kSection)) {
        if (const std::optional<std::int64_t> slot = SlotOfKey(key))
            keyedSlots.push_back(*slot);
    }
    // For example, "Fields" 5000 with two slot keys gives limit min(5000, 1000*3) = 3000. A
    // "num2500" then raises the count to 2501, while a "num4000" is ignored.
    const std::int64_t limit = std::min<std::int64_t>(
        fields, kFieldOrderSlotsWithoutKeys * (1 + static_cast<std::int64_t>(keyedSlots.size())));
    std::int64_t count = kFieldOrderSlotsWithoutKeys;
    for (const std::int64_t slot : keyedSlots) {
        if (slot < limit)
            count = std::max(count, slot + 1);
    }
    return count;
}

}  // namespace

FieldOrder LoadFieldsOrder(const std::filesystem::path& settingsFile)
{
    const IniFile ini(settingsFile);
    FieldOrder order;
    const std::int64_t count = SlotCount(ini, ini.ReadInteger(kSection, "Fields", kDefaultSlotCount));
    order.slots.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        std::int32_t index = ini.ReadInteger(kSection, NumKey(slot), kSkipFieldIndex);
        // An out-of-range number falls back to kSkipFieldIndex, so the Db_Fields subscript stays
        // within 0 to kSkipFieldIndex.
        if (index < 0 || index > kSkipFieldIndex)
            index = kSkipFieldIndex;
        order.slots.push_back({std::string(Db_Fields[static_cast<std::size_t>(index)].Caption),
                               ini.ReadBool(kSection, ChkKey(slot), true)});
    }
    return order;
}

void SaveFieldsOrder(const FieldOrder& order, const std::filesystem::path& settingsFile)
{
    IniFile::SectionChange change{std::string(kSection), false, {}};
    change.keys.reserve(1 + 2 * order.slots.size());
    // "Fields" counts every slot, skipped ones included, so a reload creates the same number of
    // slots.
    change.keys.push_back({"Fields", std::to_string(order.slots.size())});
    for (std::size_t slot = 0; slot < order.slots.size(); ++slot) {
        const std::int32_t index = GetFieldIndex(order.slots[slot].caption);
        // A slot whose caption has no field index gets no keys, so any earlier keys for that slot
        // stay in the file unchanged.
        if (index == -1)
            continue;
        change.keys.push_back({NumKey(slot), std::to_string(index)});
        change.keys.push_back({ChkKey(slot), order.slots[slot].ticked ? "1" : "0"});
    }
    IniFile(settingsFile).WriteChanges({std::move(change)});
}

void MoveSlotUp(FieldOrder& order)
{
    if (!UpdateOrderButtons(order).upEnabled)
        return;
    const auto selected = static_cast<std::size_t>(order.selected);
    // upEnabled guarantees 0 < selected < size, so selected - 1 is a valid slot.
    std::swap(order.slots[selected], order.slots[selected - 1]);
    --order.selected;
}

void MoveSlotDown(FieldOrder& order)
{
    if (!UpdateOrderButtons(order).downEnabled)
        return;
    const auto selected = static_cast<std::size_t>(order.selected);
    std::swap(order.slots[selected], order.slots[selected + 1]);
    ++order.selected;
}

OrderButtons UpdateOrderButtons(const FieldOrder& order)
{
    const auto count = static_cast<std::int64_t>(order.slots.size());
    if (order.selected < 0 || order.selected >= count)
        return {};
    // With 38 slots and selected 37, Up is enabled and Down is not.
    return {order.selected > 0, order.selected < count - 1};
}

}  // namespace korvel
