#pragma once

// The field order list: which catalogue field stands in which column of the
// import file. Stored in section "FieldsOrder" of the settings file.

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

// Slots from the settings file: "Fields" (default 38) slots, slot i from "num"+i
// (default 30; a number outside 0 to 30 loads as "<SKIP Field>") and "chk"+i
// (default ticked). Nothing is selected afterwards.
FieldOrder LoadFieldsOrder(const std::filesystem::path& settingsFile);

// Writes "Fields", then "num"+i and "chk"+i for every slot whose caption is a
// catalogue caption. Throws korvel::Error ("Unable to write to %s") on a refused write.
void SaveFieldsOrder(const FieldOrder& order, const std::filesystem::path& settingsFile);

// Swap the selected slot (caption and tick together) with its neighbour and keep
// it selected. Do nothing when the move is not offered by OrderButtons.
void MoveSlotUp(FieldOrder& order);
void MoveSlotDown(FieldOrder& order);

struct OrderButtons {
    bool upEnabled = false;
    bool downEnabled = false;
};

// The enabling rule of the two arrow buttons for the current selection. The last
// slot is count - 1; for the usual 38 slots that is index 37.
OrderButtons UpdateOrderButtons(const FieldOrder& order);

}  // namespace korvel
