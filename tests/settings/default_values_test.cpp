/*
 * Checks how the default-value record is read from and written to the settings file. Loading fills
 * each member from the Defs section and from the line-numbered multi-line sections, and keeps
 * built-in values for keys that are absent or unreadable. Saving writes trimmed one-line texts and
 * one key per line of each multi-line text, and keeps other keys and sections where they stood.
 * Each test builds its own file in a fresh ScratchFolder, and loads start from a scrambled record
 * so they prove that each member was set. The save tests also check the messages SaveDefaultValues
 * raises, and that a refused save leaves the old file as it was.
 */
#include "settings/default_values.h"

#include <gtest/gtest.h>

#include "settings/ini_file.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::MessageOf;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

// A record with no built-in value left in it, so that a load must set each member.
DefaultValues Scrambled()
{
    // Each text becomes "junk" and each index and flag a value other than its built-in one, so a
    // load that skipped a member would leave one of these behind and fail the comparisons.
    DefaultValues v;
    v.Thumb = v.Cat = v.SDesc = v.Url = v.Buy = v.Tax = v.Wgt = v.QWgt = v.NMUp = v.RMUp = "junk";
    v.Opt1 = v.Opt2 = v.Opt3 = v.Opt4 = "junk";
    // Multi-line members end with CRLF, the shape a load gives them, so that a skipped one cannot
    // pass by chance.
    v.LongDesc = v.Options1 = v.Options2 = v.Options3 = v.Options4 = "junk\r\n";
    v.QtyType = v.NShip = v.RShip = 5;
    v.DispBth = v.NSpec = v.RSpec = true;
    v.NL1 = v.NL2 = v.NL3 = v.NL4 = false;
    return v;
}

// Loads over a scrambled record, so the result shows only what LoadDefaultValues set.
DefaultValues Loaded(const fs::path& path)
{
    DefaultValues values = Scrambled();
    LoadDefaultValues(values, path);
    return values;
}

// --- Multi-line texts ----------------------------------------------------------

TEST(SplitMultiLineText, CrLfSeparatesAndAFinalBreakStartsNoLine)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines expected;
    };
    // CRLF, a lone LF and a lone CR each end a line, a break at the very end adds no empty line,
    // and blanks inside a line stay. For example, "cr\r\r\nthen" splits at the lone CR, then the
    // CRLF ends an empty line, giving "cr", "", "then".
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\n\r\nthree\r\n", {"one", "", "three"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"  padded  \r\n", {"  padded  "}},
        {"lf\nalone", {"lf", "alone"}},
        {"cr\ralone\r", {"cr", "alone"}},
        {"cr\r\r\nthen", {"cr", "", "then"}},
        {"lf\n\r", {"lf", ""}},
    };
    // PrintToString shows the breaks as escapes, so a failing case can be read.
    for (const Case& c : cases)
        EXPECT_EQ(SplitMultiLineText(c.text), c.expected) << testing::PrintToString(c.text);
}

// --- Load ------------------------------------------------------------------------

TEST(LoadDefaultValues, FirstRunGivesTheBuiltInValues)
{
    ScratchFolder folder;
    // With no file in the folder, the load must give exactly the default-constructed record.
    const DefaultValues v = Loaded(folder / "KVWIZARD.Cfg");
    EXPECT_EQ(v.Thumb, "");
    EXPECT_FALSE(v.DispBth);
    EXPECT_EQ(v.Cat, "Default");
    EXPECT_EQ(v.SDesc, "");
    EXPECT_EQ(v.Url, kDefaultProductUrl);
    EXPECT_EQ(v.QtyType, 2);
    EXPECT_EQ(v.Buy, "0.00");
    EXPECT_EQ(v.Tax, "0.00");
    EXPECT_EQ(v.Wgt, "1");
    EXPECT_EQ(v.QWgt, "1");
    EXPECT_EQ(v.NMUp, "0.00");
    EXPECT_EQ(v.RMUp, "0.00");
    EXPECT_EQ(v.NShip, 6);
    EXPECT_EQ(v.RShip, 6);
    EXPECT_FALSE(v.NSpec);
    EXPECT_FALSE(v.RSpec);
    for (const std::string* text : {&v.Opt1, &v.Opt2, &v.Opt3, &v.Opt4})
        EXPECT_EQ(*text, "");
    for (bool flag : {v.NL1, v.NL2, v.NL3, v.NL4})
        EXPECT_TRUE(flag);
    for (const std::string* text : {&v.LongDesc, &v.Options1, &v.Options2, &v.Options3, &v.Options4})
        EXPECT_EQ(*text, "");
    // The checks above spell out the built-in values, and this comparison also covers any member
    // they miss.
    EXPECT_EQ(v, DefaultValues{});
    // Loading only reads, so a first run leaves no file behind.
    EXPECT_FALSE(fs::exists(folder / "KVWIZARD.Cfg"));
}

TEST(LoadDefaultValues, EveryKeyReachesItsMember)
{
    ScratchFolder folder;
    // Each Defs key holds a value other than its built-in one, and each multi-line section holds
    // lines from L0 up. The loaded text joins these lines with a CRLF after every line, for
    // example "S\r\nM\r\n".
    WriteBytes(folder / "KVWIZARD.Cfg",
               "[Defs]\r\n"
               "Thumb=t.jpg\r\nDispBth=1\r\nCat=\r\nSDesc=Short\r\nUrl=http://shop.example/\r\n"
               "QtyType=0\r\nBuy=abc\r\nTax=17.50\r\nWgt=3\r\nQWgt=4\r\nNMUp=1.25\r\nRMUp=2.50\r\n"
               "NShip=1\r\nRShip=5\r\nNSpec=1\r\nRSpec=1\r\n"
               "Opt1=Size\r\nOpt2=Colour\r\nOpt3=Fit\r\nOpt4=Cut\r\n"
               "NL1=0\r\nNL2=0\r\nNL3=0\r\nNL4=0\r\n"
               "[Long Desc]\r\nL0=Desc\r\n"
               "[Options1]\r\nL0=S\r\nL1=M\r\n"
               "[Options2]\r\nL0=Red\r\n"
               "[Options3]\r\nL0=Slim\r\n"
               "[Options4]\r\nL0=Long\r\n");
    DefaultValues expected;
    expected.Thumb = "t.jpg";
    expected.DispBth = true;
    expected.Cat = "";  // present but empty: not the built-in "Default"
    expected.SDesc = "Short";
    expected.Url = "http://shop.example/";
    expected.QtyType = 0;
    expected.Buy = "abc";  // not validated by a load
    expected.Tax = "17.50";
    expected.Wgt = "3";
    expected.QWgt = "4";
    expected.NMUp = "1.25";
    expected.RMUp = "2.50";
    expected.NShip = 1;
    expected.RShip = 5;
    expected.NSpec = expected.RSpec = true;
    expected.Opt1 = "Size";
    expected.Opt2 = "Colour";
    expected.Opt3 = "Fit";
    expected.Opt4 = "Cut";
    expected.NL1 = expected.NL2 = expected.NL3 = expected.NL4 = false;
    expected.LongDesc = "Desc\r\n";
    expected.Options1 = "S\r\nM\r\n";
    expected.Options2 = "Red\r\n";
    expected.Options3 = "Slim\r\n";
    expected.Options4 = "Long\r\n";
    EXPECT_EQ(Loaded(folder / "KVWIZARD.Cfg"), expected);
}

TEST(LoadDefaultValues, ListIndexesOutside0To6AreNone)
{
    struct Case {
        std::string value;  // "" leaves the key out
        std::int32_t qtyType;
        std::int32_t nShip;
    };
    // Numbers from 0 to 6 are kept and any other number becomes -1. A value that is not a number
    // keeps the built-in 2 or 6, and "0x3" is read as hexadecimal 3.
    const Case cases[] = {
        {"", 2, 6},      {"0", 0, 0},   {"6", 6, 6},       {"9", -1, -1}, {"7", -1, -1},
        {"-1", -1, -1},  {"-7", -1, -1}, {"abc", 2, 6},    {"0x3", 3, 3},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string keys = c.value.empty() ? "" : "QtyType=" + c.value + "\r\nNShip=" + c.value + "\r\n";
        WriteBytes(folder / "KVWIZARD.Cfg", "[Defs]\r\n" + keys);
        const DefaultValues v = Loaded(folder / "KVWIZARD.Cfg");
        EXPECT_EQ(v.QtyType, c.qtyType) << c.value;
        EXPECT_EQ(v.NShip, c.nShip) << c.value;
    }
}

TEST(LoadDefaultValues, FlagsNotNumbersKeepTheirBuiltInValue)
{
    ScratchFolder folder;
    // A flag is read as a number, and any non-zero value gives true, as NSpec=5 shows. Text such
    // as TRUE or yes, and an empty value, give the built-in value, not the one the record held
    // before.
    WriteBytes(folder / "KVWIZARD.Cfg", "[Defs]\r\nDispBth=TRUE\r\nNSpec=5\r\nNL1=yes\r\nNL2=0\r\nNL3=\r\n");
    const DefaultValues v = Loaded(folder / "KVWIZARD.Cfg");
    EXPECT_FALSE(v.DispBth);
    EXPECT_TRUE(v.NSpec);
    EXPECT_TRUE(v.NL1);
    EXPECT_FALSE(v.NL2);
    EXPECT_TRUE(v.NL3);
}

TEST(LoadDefaultValues, MultiLineTextStopsAtTheFirstEmptyOrAbsentLine)
{
    struct Case {
        std::string section;
        std::string expected;
    };
    // Lines are read from L0 upward and stop at the first one that is missing or empty after
    // trimming. Blanks around a line are trimmed, and surrounding double quotes are removed while
    // the blanks inside them stay. Key names match in any letter case, as l1 shows.
    const Case cases[] = {
        {"", ""},
        {"L0=\r\nL1=lost\r\n", ""},
        {"L1=no L0\r\n", ""},
        {"L0=one\r\nL1=  two  \r\nL2=\"three \"\r\n", "one\r\ntwo\r\nthree \r\n"},
        {"L0=one\r\nL1=   \r\nL2=lost\r\n", "one\r\n"},
        {"L0=one\r\nL2=lost\r\n", "one\r\n"},
        {"l1=b\r\nL0=a\r\n", "a\r\nb\r\n"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "KVWIZARD.Cfg", "[Long Desc]\r\n" + c.section);
        EXPECT_EQ(Loaded(folder / "KVWIZARD.Cfg").LongDesc, c.expected) << c.section;
    }
}

TEST(LoadDefaultValues, LongValuesComeBackCutTo2047Characters)
{
    ScratchFolder folder;
    // 3000 characters pass the limit, so a one-line value and a line of a multi-line text both
    // come back as their first 2047, and the line after a cut one still loads.
    const std::string longText(3000, 'x');
    WriteBytes(folder / "KVWIZARD.Cfg",
               "[Defs]\r\nSDesc=" + longText + "\r\n[Options2]\r\nL0=" + longText + "\r\nL1=next\r\n");
    const DefaultValues v = Loaded(folder / "KVWIZARD.Cfg");
    EXPECT_EQ(v.SDesc, std::string(2047, 'x'));
    EXPECT_EQ(v.Options2, std::string(2047, 'x') + "\r\nnext\r\n");
}

TEST(LoadDefaultValues, SectionsOfManyLinesLoadWholeInAnyOrder)
{
    // 60000 lines in each of two sections, the second written backwards: a load
    // that searched the file for every key would take many minutes here.
    constexpr int kLines = 60000;
    std::string file = "[Defs]\r\nCat=c\r\n[Long Desc]\r\n";
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
        file += "L" + std::to_string(i) + "=line " + std::to_string(i) + "\r\n";
        expected += "line " + std::to_string(i) + "\r\n";
    }
    file += "[Options3]\r\n";
    // Lower-case key names written in falling order must still be found by their number.
    for (int i = kLines - 1; i >= 0; --i)
        file += "l" + std::to_string(i) + "=line " + std::to_string(i) + "\r\n";
    // A second section whose name differs only in letter case is not read, because the first [Long
    // Desc] is the one used.
    file += "[long desc]\r\nL0=hidden by the first section of the name\r\n";
    ScratchFolder folder;
    WriteBytes(folder / "KVWIZARD.Cfg", file);
    const DefaultValues v = Loaded(folder / "KVWIZARD.Cfg");
    EXPECT_EQ(v.LongDesc, expected);
    EXPECT_EQ(v.Options3, expected);
    EXPECT_EQ(v.Cat, "c");
    // A section that is absent gives an empty text.
    EXPECT_EQ(v.Options1, "");
}

// --- Save ------------------------------------------------------------------------

TEST(SaveDefaultValues, BuiltInValuesGiveThisFile)
{
    ScratchFolder folder;
    // The default record writes only the Defs section, in this key order, with CRLF lines; empty
    // multi-line texts write no section at all.
    SaveDefaultValues(DefaultValues{}, folder / "KVWIZARD.Cfg");
    EXPECT_EQ(ReadBytes(folder / "KVWIZARD.Cfg"),
              "[Defs]\r\n"
              "Thumb=\r\nDispBth=0\r\nCat=Default\r\nSDesc=\r\nUrl=" + std::string(kDefaultProductUrl) + "\r\n"
              "QtyType=2\r\nBuy=0.00\r\nTax=0.00\r\nWgt=1\r\nQWgt=1\r\nNMUp=0.00\r\nRMUp=0.00\r\n"
              "NShip=6\r\nRShip=6\r\nNSpec=0\r\nRSpec=0\r\n"
              "Opt1=\r\nOpt2=\r\nOpt3=\r\nOpt4=\r\n"
              "NL1=1\r\nNL2=1\r\nNL3=1\r\nNL4=1\r\n");
}

TEST(SaveDefaultValues, ReplacesDefsKeysInPlaceAndKeepsTheRest)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    // The file uses bare LF, puts NL4 before Cat, and holds keys and sections that the record has
    // no member for.
    WriteBytes(path,
               "[FieldsOrder]\nFields=2\n"
               "[Defs]\nNL4=0\nExtra=kept\nCat=Old\n"
               "[Long Desc]\nL0=old 1\nL1=old 2\nL2=old 3\nComment=in section\n"
               "[Options3]\nL0=gone\n"
               "[Tail]\nz=1\n");
    DefaultValues v;
    v.Cat = "New";
    v.LongDesc = "new 1\r\n";
    SaveDefaultValues(v, path);

    const std::string file = ReadBytes(path);
    // Everything before the first key that Defs lacked is the old text, with NL4 and Cat replaced
    // where they stood and Extra and FieldsOrder kept.
    EXPECT_EQ(file.substr(0, file.find("Thumb=")), "[FieldsOrder]\nFields=2\n[Defs]\nNL4=1\nExtra=kept\nCat=New\n");
    // The rewritten Long Desc section comes after the last section, and none of its old lines
    // remain.
    EXPECT_NE(file.find("[Tail]\nz=1\n[Long Desc]\nL0=new 1\n"), std::string::npos) << file;
    EXPECT_EQ(file.find("old"), std::string::npos) << file;
    // An empty multi-line text removes its whole section.
    EXPECT_EQ(file.find("Options3"), std::string::npos) << file;
    EXPECT_EQ(file.find("\r"), std::string::npos) << "an LF file stays LF";

    DefaultValues reloaded;
    LoadDefaultValues(reloaded, path);
    // Reloading the saved file gives back the record, so the keys written in place still read as
    // written.
    EXPECT_EQ(reloaded, v);
}

TEST(SaveDefaultValues, TextMembersAreWrittenTrimmedWhileTheRecordKeepsThem)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    DefaultValues v;
    v.Cat = "  Shoes\t ";
    // Blanks and control characters at both ends of a one-line text are cut in the file, but
    // blanks inside it stay.
    v.Thumb = "\x01pic.jpg\x7f";
    v.Opt2 = " two words ";
    v.Buy = " 12.50";
    const DefaultValues before = v;
    SaveDefaultValues(v, path);
    // The save leaves the record itself as it was.
    EXPECT_EQ(v, before);

    const std::string file = ReadBytes(path);
    EXPECT_NE(file.find("\r\nCat=Shoes\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nThumb=pic.jpg\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nOpt2=two words\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\nBuy=12.50\r\n"), std::string::npos) << file;
}

TEST(SaveDefaultValues, MultiLineTextWritesOneUntrimmedKeyPerLine)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    DefaultValues v;
    // Each line of a multi-line text is written as is. A lone "\r\n" writes one empty L0, a last
    // line without a break is still written, and an empty text writes no section.
    v.LongDesc = "one\r\n\r\nthree\r\n";
    v.Options1 = "  padded  \r\nlast without break";
    v.Options2 = "\r\n";
    SaveDefaultValues(v, path);

    const std::string file = ReadBytes(path);
    EXPECT_NE(file.find("[Long Desc]\r\nL0=one\r\nL1=\r\nL2=three\r\n[Options1]"), std::string::npos) << file;
    EXPECT_NE(file.find("[Options1]\r\nL0=  padded  \r\nL1=last without break\r\n[Options2]\r\nL0=\r\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("[Options3]"), std::string::npos) << file;

    // The empty middle line ends the next load; leading blanks are lost.
    DefaultValues reloaded;
    LoadDefaultValues(reloaded, path);
    EXPECT_EQ(reloaded.LongDesc, "one\r\n");
    // The load trims the blanks the save kept, so "  padded  " returns as "padded".
    EXPECT_EQ(reloaded.Options1, "padded\r\nlast without break\r\n");
    EXPECT_EQ(reloaded.Options2, "");
}

TEST(SaveDefaultValues, QtyTypeStoredAs9ComesBackAsNoneAndSavesAsMinusOne)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    // 9 lies outside 0 to 6, so the load gives -1, and the save writes that -1 rather than the 9
    // it read.
    WriteBytes(path, "[Defs]\r\nQtyType=9\r\n");
    DefaultValues v;
    LoadDefaultValues(v, path);
    EXPECT_EQ(v.QtyType, -1);
    SaveDefaultValues(v, path);
    EXPECT_EQ(IniFile(path).ReadString("Defs", "QtyType", ""), "-1");
}

TEST(SaveDefaultValues, RoundTripOfAFullRecord)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    DefaultValues v;
    // Backslashes, a byte above 127, = and ;, double quotes and texts that are not valid numbers
    // must all survive a save and a load unchanged, as must -1 indexes.
    v.Thumb = "img\\a.gif";
    v.DispBth = true;
    v.Cat = "Caf\xe9";
    v.SDesc = "a=b ; c";
    v.Url = "";
    v.QtyType = -1;
    v.Buy = "1.00";
    v.Tax = "-2.5";
    v.Wgt = "12";
    v.QWgt = "0";
    v.NMUp = "3,25";
    v.RMUp = "x";
    v.NShip = 0;
    v.RShip = -1;
    v.NSpec = true;
    v.Opt1 = "Size";
    v.Opt4 = "Last";
    v.NL2 = v.NL3 = false;
    v.LongDesc = "Line one\r\nLine \"two\"\r\n";
    v.Options1 = "S\r\nM\r\nL\r\n";
    v.Options4 = "only\r\n";
    SaveDefaultValues(v, path);
    EXPECT_EQ(Loaded(path), v);
}

TEST(SaveDefaultValues, ALineBreakInsideAOneLineTextIsRefusedBeforeAnythingIsWritten)
{
    using Text = std::string DefaultValues::*;
    struct Case {
        Text member;
        std::string text;
        const char* caption;  // "" when the save goes through
    };
    // A break inside a one-line text stops the save with a message that names the setting's
    // caption. Breaks only at the ends are trimmed off, and the save goes ahead.
    const Case cases[] = {
        {&DefaultValues::Thumb, "a.gif\r\nb.gif", "ThumbNail Image"},
        {&DefaultValues::Cat, "Tools\nGarden", "Category"},
        {&DefaultValues::Url, "http://x/\ry", "URL Address"},
        {&DefaultValues::Wgt, "1\n2", "Weight"},
        {&DefaultValues::Opt4, "Size\r\n\r\nColour", "Option 4 - Title"},
        // Breaks at either end are trimmed away, as every blank is there.
        {&DefaultValues::SDesc, "\r\nHammer\r\n", ""},
        {&DefaultValues::Opt1, "\nSize\r", ""},
    };
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    const std::string before = "[Defs]\r\nCat=Old\r\n[Long Desc]\r\nL0=kept\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteBytes(path, before);
        DefaultValues v;
        v.Buy = "9.99";  // a change ahead of the bad member in the save's order
        v.*c.member = c.text;
        const std::string message = MessageOf([&] { SaveDefaultValues(v, path); });
        if (*c.caption == '\0') {
            EXPECT_EQ(message, "");
            EXPECT_EQ(Loaded(path).Buy, "9.99");
            continue;
        }
        // The check runs before any write, so the file keeps its old bytes, without even the Buy
        // change, and the record keeps the bad text.
        EXPECT_EQ(message, std::string("The default ") + c.caption + " holds a line break; nothing was saved");
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(v.*c.member, c.text);
    }
}

TEST(SaveDefaultValues, RefusedWriteNamesTheSettingsFileAndKeepsWhatWasThere)
{
    ScratchFolder folder;
    const fs::path blocked = folder / "plain" / "KVWIZARD.Cfg";
    WriteBytes(folder / "plain", "");  // a regular file where the program folder should be
    // The message gives the full settings path that could not be written.
    EXPECT_EQ(MessageOf([&] { SaveDefaultValues(DefaultValues{}, blocked); }),
              "Unable to write to " + blocked.string());

    // A folder in the way of the temporary file refuses the very first write.
    const fs::path path = folder / "KVWIZARD.Cfg";
    WriteBytes(path, "[Defs]\r\nCat=Old\r\n");
    fs::create_directory(folder / "KVWIZARD.Cfg.tmp");
    EXPECT_EQ(MessageOf([&] { SaveDefaultValues(DefaultValues{}, path); }),
              "Unable to write to " + path.string());
    // The old settings file stays byte for byte as it was.
    EXPECT_EQ(ReadBytes(path), "[Defs]\r\nCat=Old\r\n");
}

}  // namespace
}  // namespace korvel
