#pragma once

// The field order list: which catalogue field stands in which column of the
// import file. Stored in section "FieldsOrder" of the settings file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvel {

struct FieldOrderSlot {
    std::string caption;  // a catalogue caption
    bool ticked = true;   // the field is in the file and takes one column
};

struct FieldOrder {
    std::vector<FieldOrderSlot> slots;
    int selected = -1;  // the slot the arrow buttons move, or -1
};

// Slots a load creates without the file holding a key for them. A "Fields"
// beyond it may come from a damaged file, which must not ask for millions of
// slots; slots the file holds keys for are kept however many there are.
inline constexpr std::int32_t kFieldOrderSlotsWithoutKeys = 1000;

// Slots from the settings file: "Fields" slots (default 38; none when 0 or
// less), slot i from "num"+i (default 30; a number outside 0 to 30 loads as
// "<SKIP Field>") and "chk"+i (default ticked). Past the first
// kFieldOrderSlotsWithoutKeys slots, the list ends after the last slot for
// which the file holds a "num" or "chk" key, and it holds at most
// kFieldOrderSlotsWithoutKeys slots more per such key: what this leaves out
// are slots without keys, which name no field and take columns after every
// field that the list names (and a stray key far beyond every other). Keys at or beyond "Fields" are
// ignored. Nothing is selected afterwards. A missing or unreadable file gives
// the defaults; a load never throws korvel::Error. Time and memory grow
// linearly with the slot count and the file's size.
FieldOrder LoadFieldsOrder(const std::filesystem::path& settingsFile);

// Writes "Fields", then "num"+i and "chk"+i for every slot whose caption is a
// catalogue caption, each key replaced in place or appended to the section,
// all in one write of the file. Keys at or beyond the slot count stay in the
// file. Throws korvel::Error ("Unable to write to %s") on a refused write,
// which leaves the file as it was.
void SaveFieldsOrder(const FieldOrder& order, const std::filesystem::path& settingsFile);

// Swap the selected slot (caption and tick together) with its neighbour and keep
// it selected. Do nothing when the move is not offered by OrderButtons.
void MoveSlotUp(FieldOrder& order);
void MoveSlotDown(FieldOrder& order);

struct OrderButtons {
    bool upEnabled = false;
    bool downEnabled = false;
};

// The enabling rule of the two arrow buttons for the current selection: both off
// without a selection (or one outside the list), Up off on slot 0, Down off on
// the last slot, count - 1 (index 37 for the usual 38 slots).
OrderButtons UpdateOrderButtons(const FieldOrder& order);

}  // namespace korvel
