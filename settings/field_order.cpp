#include "settings/field_order.h"

#include <algorithm>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"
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

}  // namespace

FieldOrder LoadFieldsOrder(const std::filesystem::path& settingsFile)
{
    const IniFile ini(settingsFile);
    FieldOrder order;
    const std::int32_t count = std::min(ini.ReadInteger(kSection, "Fields", kDefaultSlotCount), kMaxFieldOrderSlots);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        std::int32_t index = ini.ReadInteger(kSection, NumKey(slot), kSkipFieldIndex);
        if (index < 0 || index > kSkipFieldIndex)
            index = kSkipFieldIndex;
        order.slots.push_back({std::string(Db_Fields[static_cast<std::size_t>(index)].Caption),
                               ini.ReadBool(kSection, ChkKey(slot), true)});
    }
    return order;
}

void SaveFieldsOrder(const FieldOrder& order, const std::filesystem::path& settingsFile)
{
    IniFile ini(settingsFile);
    ini.WriteInteger(kSection, "Fields", static_cast<std::int32_t>(order.slots.size()));
    for (std::size_t slot = 0; slot < order.slots.size(); ++slot) {
        const std::int32_t index = GetFieldIndex(order.slots[slot].caption);
        if (index == -1)
            continue;
        ini.WriteInteger(kSection, NumKey(slot), index);
        ini.WriteBool(kSection, ChkKey(slot), order.slots[slot].ticked);
    }
}

void MoveSlotUp(FieldOrder& order)
{
    if (!UpdateOrderButtons(order).upEnabled)
        return;
    const auto selected = static_cast<std::size_t>(order.selected);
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
    return {order.selected > 0, order.selected < count - 1};
}

}  // namespace korvel
