/*
 * Checks the list of field-order slots kept in the FieldsOrder section. Loading reads Fields as
 * the slot count, and numK and chkK as each slot's Db_Fields index and tick. Saving writes them
 * back and keeps other keys and sections. A slot's caption is looked up by index on load and
 * turned back into an index on save, so a caption that is not in Db_Fields writes no keys. A load
 * leaves no slot selected, and the up and down buttons and moves act on the selected slot, never
 * past either end.
 */
#include "settings/field_order.h"

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::MessageOf;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

// Caption given to a slot whose index is missing or unusable.
const std::string kSkip{Db_Fields[kSkipFieldIndex].Caption};

// Builds an order from its slots and a selection, where -1 means nothing is selected.
FieldOrder OrderOf(std::vector<FieldOrderSlot> slots, int selected = -1)
{
    return FieldOrder{std::move(slots), selected};
}

// Slots "0", "1", ... named by number, so that a test can follow them.
FieldOrder NumberedOrder(int count, int selected)
{
    FieldOrder order;
    for (int i = 0; i < count; ++i)
        order.slots.push_back({std::to_string(i), true});
    order.selected = selected;
    return order;
}

void ExpectSlot(const FieldOrderSlot& slot, const std::string& caption, bool ticked)
{
    EXPECT_EQ(slot.caption, caption);
    EXPECT_EQ(slot.ticked, ticked) << slot.caption;
}

// --- Load --------------------------------------------------------------------

TEST(LoadFieldsOrder, FirstRunGives38TickedSkipSlots)
{
    ScratchFolder folder;
    // With no file, the load gives 38 ticked skip slots and no selection, so neither move button
    // is on, and it creates nothing.
    const FieldOrder order = LoadFieldsOrder(SettingsFilePath(folder.Path()));
    ASSERT_EQ(order.slots.size(), 38u);
    for (const FieldOrderSlot& slot : order.slots)
        ExpectSlot(slot, kSkip, true);
    EXPECT_EQ(order.selected, -1);
    const OrderButtons buttons = UpdateOrderButtons(order);
    EXPECT_FALSE(buttons.upEnabled);
    EXPECT_FALSE(buttons.downEnabled);
    EXPECT_FALSE(fs::exists(folder / "KVWIZARD.Cfg"));
}

TEST(LoadFieldsOrder, SlotCountFromFields)
{
    struct Case {
        std::string fieldsLine;
        std::size_t expected;
    };
    // Fields reads like an integer: a negative value gives 0 slots, while text or an empty value
    // gives the default 38. Hexadecimal, a single-quoted value and blanks around = are accepted,
    // and key names match in any case. A huge count with no slot keys is cut to
    // kFieldOrderSlotsWithoutKeys.
    const Case cases[] = {
        {"", 38},           {"Fields=2", 2},         {"Fields=0", 0},         {"Fields=-3", 0},
        {"Fields=abc", 38}, {"Fields=0x3", 3},       {"fields = '4'", 4},     {"Fields=", 38},
        {"Fields=2000000000", static_cast<std::size_t>(kFieldOrderSlotsWithoutKeys)},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "KVWIZARD.Cfg", "[FieldsOrder]\r\n" + c.fieldsLine + "\r\n");
        const FieldOrder order = LoadFieldsOrder(folder / "KVWIZARD.Cfg");
        EXPECT_EQ(order.slots.size(), c.expected) << c.fieldsLine;
        // With no slots there is nothing to move, whatever the selection.
        if (c.expected == 0) {
            const OrderButtons buttons = UpdateOrderButtons(order);
            EXPECT_FALSE(buttons.upEnabled || buttons.downEnabled);
        }
    }
}

TEST(LoadFieldsOrder, CaptionsAndTicksFromNumAndChk)
{
    ScratchFolder folder;
    // An index outside Db_Fields, or one that is not a number, gives the skip caption. chk reads
    // as a number, with any non-zero value meaning ticked and text giving true. "$1" is read as 1
    // and "0x0" as 0.
    WriteBytes(folder / "KVWIZARD.Cfg",
               "[FieldsOrder]\n"
               "Fields=9\n"
               "num0=0\nchk0=0\n"
               "num1=29\nchk1=1\n"
               "num2=31\nchk2=7\n"      // beyond the catalogue
               "num3=-1\nchk3=-1\n"     // below it
               "num4=TRUE\nchk4=TRUE\n" // not numbers: the defaults
               "num5=2\nchk5=0\n"
               "num6=2\nchk6=1\n"       // the same field twice
               "NUM7=$1\nCHK7=0x0\n"
               "num9=1\nchk9=0\n");     // beyond Fields: ignored
    const FieldOrder order = LoadFieldsOrder(folder / "KVWIZARD.Cfg");
    ASSERT_EQ(order.slots.size(), 9u);
    ExpectSlot(order.slots[0], "Code", false);
    ExpectSlot(order.slots[1], "Qty Display Type", true);
    ExpectSlot(order.slots[2], kSkip, true);
    ExpectSlot(order.slots[3], kSkip, true);
    ExpectSlot(order.slots[4], kSkip, true);
    ExpectSlot(order.slots[5], "Short Desc", false);
    ExpectSlot(order.slots[6], "Short Desc", true);
    ExpectSlot(order.slots[7], "Category", false);
    ExpectSlot(order.slots[8], kSkip, true);  // no keys for slot 8
    EXPECT_EQ(order.selected, -1);
}

// "num"+i and "chk"+i lines for slots [first, last), naming field i % 31,
// ticked when i is even.
std::string SlotKeys(int first, int last)
{
    std::string keys;
    for (int i = first; i < last; ++i)
        keys += "num" + std::to_string(i) + "=" + std::to_string(i % 31) + "\r\nchk" + std::to_string(i) + "=" +
                (i % 2 == 0 ? "1" : "0") + "\r\n";
    return keys;
}

TEST(LoadFieldsOrder, KeepsEverySlotTheFileHoldsKeysForPastTheFirstThousand)
{
    struct Case {
        const char* what;
        std::string section;
        std::size_t expected;
    };
    // A count above a thousand holds only as far as the file has keys for it. It gives 1201 when
    // num1200 is the last key and 1300 for a lone chk1299, but 1000 for a lone chk4500 far past
    // the rest or when no key lies past the thousandth. Keys at or past Fields, and names such as
    // num01100, do not count.
    const Case cases[] = {
        {"a saved list of 1500", "Fields=1500\r\n" + SlotKeys(0, 1500), 1500},
        {"a saved list of 5000", "Fields=5000\r\n" + SlotKeys(0, 5000), 5000},
        {"a key far on, gaps between", "Fields=1500\r\n" + SlotKeys(0, 38) + "num1200=3\r\n", 1201},
        {"only a tick, no number", "Fields=1300\r\nchk1299=0\r\n", 1300},
        {"key names in any case", "Fields=1300\r\nNUM1100=2\r\n", 1101},
        {"keys at or beyond Fields", "Fields=1100\r\nnum1100=2\r\nchk1200=0\r\n", 1000},
        {"no keys past the thousandth", "Fields=1200\r\n" + SlotKeys(0, 38), 1000},
        {"a name no slot reads", "Fields=1200\r\nnum01100=2\r\nnum1100x=2\r\nnumber1100=2\r\n", 1000},
        {"a damaged Fields", "Fields=2000000000\r\n" + SlotKeys(0, 38), 1000},
        {"a damaged Fields and a stray key", "Fields=2000000000\r\n" + SlotKeys(0, 38) + "num1999999999=1\r\n",
         1000},
        {"a lone key far beyond", "Fields=5000\r\nchk4500=0\r\n", 1000},
        {"exactly a thousand", "Fields=1000\r\n", 1000},
    };
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, "[FieldsOrder]\r\n" + c.section);
        const FieldOrder order = LoadFieldsOrder(path);
        ASSERT_EQ(order.slots.size(), c.expected);
        const IniFile ini(path);
        // Each slot is compared with what IniFile reads for its keys, using the defaults a load
        // uses: the skip index and true.
        for (std::size_t i = 0; i < order.slots.size(); ++i) {
            const std::int32_t index = ini.ReadInteger("FieldsOrder", "num" + std::to_string(i), kSkipFieldIndex);
            ASSERT_EQ(order.slots[i].caption, Db_Fields[static_cast<std::size_t>(index)].Caption) << i;
            ASSERT_EQ(order.slots[i].ticked, ini.ReadBool("FieldsOrder", "chk" + std::to_string(i), true)) << i;
        }
    }
}

TEST(SettingsFilePath, FindsTheFileWhateverItsLetterCase)
{
    ScratchFolder folder;
    // With no file, the path uses the upper-case name; once a file exists under another letter
    // case, that file is returned.
    EXPECT_EQ(SettingsFilePath(folder.Path()), folder / "KVWIZARD.Cfg");
    WriteBytes(folder / "kvwizard.cfg", "[FieldsOrder]\r\nFields=3\r\n");
#ifdef _WIN32
    // The file system ignores letter case: either name is the file.
    EXPECT_TRUE(std::filesystem::equivalent(SettingsFilePath(folder.Path()), folder / "kvwizard.cfg"));
#else
    EXPECT_EQ(SettingsFilePath(folder.Path()), folder / "kvwizard.cfg");
#endif
    // The file found this way is the one a load reads.
    EXPECT_EQ(LoadFieldsOrder(SettingsFilePath(folder.Path())).slots.size(), 3u);
}

// --- Save --------------------------------------------------------------------

TEST(SaveFieldsOrder, WritesFieldsThenNumAndChkPerSlot)
{
    ScratchFolder folder;
    // Each slot writes its caption's Db_Fields index and its tick as 0 or 1, in list order; the
    // skip caption saves as 30.
    SaveFieldsOrder(OrderOf({{"Code", true}, {kSkip, false}, {"Category", true}}), folder / "KVWIZARD.Cfg");
    EXPECT_EQ(ReadBytes(folder / "KVWIZARD.Cfg"),
              "[FieldsOrder]\r\n"
              "Fields=3\r\n"
              "num0=0\r\nchk0=1\r\n"
              "num1=30\r\nchk1=0\r\n"
              "num2=1\r\nchk2=1\r\n");
}

TEST(SaveFieldsOrder, FirstRunListSavesAsAllSkip)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    // Saving the first-run list writes 38 pairs of num 30 and chk 1 and no key past them.
    SaveFieldsOrder(LoadFieldsOrder(path), path);
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("FieldsOrder", "Fields", 0), 38);
    for (int i = 0; i < 38; ++i) {
        EXPECT_EQ(ini.ReadInteger("FieldsOrder", "num" + std::to_string(i), -1), 30) << i;
        EXPECT_EQ(ini.ReadInteger("FieldsOrder", "chk" + std::to_string(i), -1), 1) << i;
    }
    EXPECT_EQ(ini.ReadString("FieldsOrder", "num38", "absent"), "absent");
}

TEST(SaveFieldsOrder, SlotWithAForeignCaptionWritesNoKeys)
{
    ScratchFolder folder;
    // Caption matching is case-sensitive, so "code" writes no keys, yet Fields still counts it and
    // the next slot keeps its number 2.
    SaveFieldsOrder(OrderOf({{"Code", false}, {"code", true}, {"Weight", true}}), folder / "KVWIZARD.Cfg");
    EXPECT_EQ(ReadBytes(folder / "KVWIZARD.Cfg"),
              "[FieldsOrder]\r\nFields=3\r\nnum0=0\r\nchk0=0\r\nnum2=14\r\nchk2=1\r\n");
}

TEST(SaveFieldsOrder, OverALongerListKeepsTheKeysBeyondAndTheOtherSections)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    // Forty saved slots lie between two other sections. Saving 38 changes only Fields and slot 0,
    // and leaves num38 to chk39 in the file.
    std::string file = "[Defs]\r\nCat=Shoes\r\n[FieldsOrder]\r\nFields=40\r\n";
    for (int i = 0; i < 40; ++i)
        file += "num" + std::to_string(i) + "=" + std::to_string(i % 31) + "\r\nchk" + std::to_string(i) + "=0\r\n";
    file += "[Long Desc]\r\nL0=kept\r\n";
    WriteBytes(path, file);

    FieldOrder order = LoadFieldsOrder(path);
    ASSERT_EQ(order.slots.size(), 40u);
    order.slots.resize(38);
    order.slots[0] = {"Weight", true};
    SaveFieldsOrder(order, path);

    std::string expected = file;
    expected.replace(expected.find("Fields=40"), 9, "Fields=38");
    expected.replace(expected.find("num0=0\r\nchk0=0"), 14, "num0=14\r\nchk0=1");
    EXPECT_EQ(ReadBytes(path), expected);

    const FieldOrder reloaded = LoadFieldsOrder(path);
    ASSERT_EQ(reloaded.slots.size(), 38u);
    ExpectSlot(reloaded.slots[0], "Weight", true);
    // Fields=38 makes the reload ignore the leftover keys, and slot 37 keeps the field it had, 37
    // % 31 = 6.
    ExpectSlot(reloaded.slots[37], std::string(Db_Fields[37 % 31].Caption), false);
}

TEST(SaveFieldsOrder, RoundTripKeepsOrderTicksAndRepeats)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    // Repeated captions survive as slot data, but the selection of 3 is not saved.
    const FieldOrder saved = OrderOf({{"Long Description", false},
                                      {"N S&H Table", true},
                                      {kSkip, false},
                                      {"N S&H Table", false},
                                      {"Code", true}},
                                     3);
    SaveFieldsOrder(saved, path);
    const FieldOrder loaded = LoadFieldsOrder(path);
    ASSERT_EQ(loaded.slots.size(), saved.slots.size());
    for (std::size_t i = 0; i < saved.slots.size(); ++i)
        ExpectSlot(loaded.slots[i], saved.slots[i].caption, saved.slots[i].ticked);
    EXPECT_EQ(loaded.selected, -1);
}

TEST(SaveFieldsOrder, AListOfMoreThanAThousandSlotsComesBackWhole)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    FieldOrder saved;
    // 2500 slots with mixed fields and ticks; the load must keep them all, so that saving the
    // loaded list again does not cut it to 1000.
    for (int i = 0; i < 2500; ++i)
        saved.slots.push_back({std::string(Db_Fields[static_cast<std::size_t>((i * 7) % 31)].Caption), i % 3 != 0});
    SaveFieldsOrder(saved, path);
    EXPECT_EQ(IniFile(path).ReadInteger("FieldsOrder", "Fields", 0), 2500);

    // Loaded and saved again, as "&Save Settings" does after a start.
    SaveFieldsOrder(LoadFieldsOrder(path), path);
    EXPECT_EQ(IniFile(path).ReadInteger("FieldsOrder", "Fields", 0), 2500);
    const FieldOrder loaded = LoadFieldsOrder(path);
    ASSERT_EQ(loaded.slots.size(), saved.slots.size());
    for (std::size_t i = 0; i < saved.slots.size(); ++i)
        ExpectSlot(loaded.slots[i], saved.slots[i].caption, saved.slots[i].ticked);
}

TEST(SaveFieldsOrder, RefusedWriteNamesTheSettingsFile)
{
    ScratchFolder folder;
    WriteBytes(folder / "plain", "");  // a regular file where the program folder should be
    const fs::path path = folder / "plain" / "KVWIZARD.Cfg";
    // The message names the full path the save was given.
    EXPECT_EQ(MessageOf([&] { SaveFieldsOrder(NumberedOrder(2, -1), path); }),
              "Unable to write to " + path.string());
}

// --- Moves and buttons -------------------------------------------------------

TEST(UpdateOrderButtons, OffersNoMovePastEitherEnd)
{
    struct Case {
        int count;
        int selected;
        bool up;
        bool down;
    };
    // Up is on for selections 1 to count-1 and down for 0 to count-2. No selection, a selection
    // past the end or a negative one turns both off.
    const Case cases[] = {
        {38, -1, false, false}, {38, 0, false, true}, {38, 1, true, true},   {38, 36, true, true},
        {38, 37, true, false},  {38, 38, false, false}, {40, 37, true, true}, {40, 39, true, false},
        {1, 0, false, false},   {2, 1, true, false},   {0, -1, false, false}, {0, 0, false, false},
        {38, -5, false, false},
    };
    for (const Case& c : cases) {
        const OrderButtons buttons = UpdateOrderButtons(NumberedOrder(c.count, c.selected));
        EXPECT_EQ(buttons.upEnabled, c.up) << c.count << " slots, selected " << c.selected;
        EXPECT_EQ(buttons.downEnabled, c.down) << c.count << " slots, selected " << c.selected;
    }
}

TEST(MoveSlot, CarriesCaptionAndTickTogetherAndKeepsTheSelection)
{
    // A move swaps the selected slot with its neighbour, caption and tick together, and the
    // selection follows the slot.
    FieldOrder order = OrderOf({{"Code", true}, {"Weight", false}, {"Category", true}}, 1);

    MoveSlotUp(order);
    EXPECT_EQ(order.selected, 0);
    ExpectSlot(order.slots[0], "Weight", false);
    ExpectSlot(order.slots[1], "Code", true);
    ExpectSlot(order.slots[2], "Category", true);

    MoveSlotDown(order);
    MoveSlotDown(order);
    EXPECT_EQ(order.selected, 2);
    ExpectSlot(order.slots[0], "Code", true);
    ExpectSlot(order.slots[1], "Category", true);
    ExpectSlot(order.slots[2], "Weight", false);
}

TEST(MoveSlot, ReachingAnEndChangesTheButtons)
{
    // Moving slot 36 of 38 down puts it last, so only up stays on.
    FieldOrder order = NumberedOrder(38, 36);
    MoveSlotDown(order);
    EXPECT_EQ(order.selected, 37);
    EXPECT_EQ(order.slots[37].caption, "36");
    EXPECT_TRUE(UpdateOrderButtons(order).upEnabled);
    EXPECT_FALSE(UpdateOrderButtons(order).downEnabled);

    // Moving slot 1 up puts it first, so only down stays on.
    order.selected = 1;
    MoveSlotUp(order);
    EXPECT_EQ(order.selected, 0);
    EXPECT_EQ(order.slots[0].caption, "1");
    EXPECT_FALSE(UpdateOrderButtons(order).upEnabled);
    EXPECT_TRUE(UpdateOrderButtons(order).downEnabled);
}

TEST(MoveSlot, MovesThatAreNotOfferedChangeNothing)
{
    struct Case {
        int count;
        int selected;
    };
    // Each move is tried only when its button is off, so it must leave the list and the selection
    // unchanged, even a selection of 9 in a list of 5.
    const Case cases[] = {{38, -1}, {38, 0}, {38, 37}, {1, 0}, {0, -1}, {5, 9}};
    for (const Case& c : cases) {
        const FieldOrder before = NumberedOrder(c.count, c.selected);
        FieldOrder order = before;
        if (!UpdateOrderButtons(order).upEnabled)
            MoveSlotUp(order);
        if (!UpdateOrderButtons(order).downEnabled)
            MoveSlotDown(order);
        EXPECT_EQ(order.selected, before.selected) << c.count << "/" << c.selected;
        for (std::size_t i = 0; i < order.slots.size(); ++i)
            EXPECT_EQ(order.slots[i].caption, before.slots[i].caption) << c.count << "/" << c.selected;
    }
}

}  // namespace
}  // namespace korvel
