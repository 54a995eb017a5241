/*
 * Exercises IniFile against real files in a scratch folder: each test writes raw bytes with
 * WriteBytes, builds an IniFile on the path, then checks what the Read and KeyNames calls return
 * or the exact bytes ReadBytes finds afterwards. The read tests fix the rules for trimming,
 * unquoting, case-blind names, the 2047-character cut and integer parsing. The write tests require
 * that every foreign line survives byte for byte, that the file's own line ending is reused and
 * that each write is on disk when it returns. A refused write must throw "Unable to write to "
 * plus the full path and leave both the file and the object's view of it unchanged.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "common/error.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::MessageOf;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

// Swaps every occurrence of from for to; the next search starts past the inserted text so a
// replacement that contains from cannot be matched again. For "a\nb\n" with "\n" to "\r\n": a hit
// at 1 gives "a\r\nb\n", the search resumes at 1 + 2 = 3 and finds the next "\n" at 4.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// --- Reading texts ---------------------------------------------------------

TEST(IniFileRead, TrimsAndUnquotesOnePair)
{
    struct Case {
        std::string line;
        std::string expected;
    };
    // Blanks and tabs around the key and the value are trimmed, and the value is everything after
    // the first '='. A single pair of like quotes is then removed, so "\"\"twice\"\"" loses only
    // its outer pair. Mismatched or lone quotes stay. The default is never expected because every
    // line defines a.
    const Case cases[] = {
        {"a=plain", "plain"},
        {"a=  spaced out  ", "spaced out"},
        {"a=\t tabbed \t", "tabbed"},
        {"  a  =  key and value padded", "key and value padded"},
        {"a=\"double\"", "double"},
        {"a='single'", "single"},
        {"a=\" blanks inside quotes stay \"", " blanks inside quotes stay "},
        {"a=  \"quotes after blanks\"  ", "quotes after blanks"},
        {"a=\"\"twice\"\"", "\"twice\""},
        {"a=\"mismatched'", "\"mismatched'"},
        {"a=\"open only", "\"open only"},
        {"a=\"", "\""},
        {"a=\"\"", ""},
        {"a=''", ""},
        {"a=x=y", "x=y"},
        {"a=", ""},
        {"a=    ", ""},
        {"a=stray CR\r", "stray CR"},
    };
    // One folder serves every case; each pass overwrites t.ini and builds a fresh IniFile, so no
    // case can see the previous one's contents.
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "t.ini", "[S]\r\n" + c.line + "\r\n");
        EXPECT_EQ(IniFile(folder / "t.ini").ReadString("S", "a", "DEFAULT"), c.expected) << c.line;
    }
}

// A key that is present with an empty value reads as empty text, not the default. Comment lines,
// lines without '=', keys before any section and keys under another section are never found.
TEST(IniFileRead, AbsentKeyGivesTheDefaultButEmptyValueGivesEmptyText)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini",
               "outside=1\r\n"
               "[S]\r\n"
               "empty=\r\n"
               ";commented=1\r\n"
               "  ; indented=1\r\n"
               "noequals\r\n"
               "[Other]\r\n"
               "elsewhere=1\r\n");
    const IniFile ini(folder / "t.ini");
    EXPECT_EQ(ini.ReadString("S", "empty", "DEF"), "");
    EXPECT_EQ(ini.ReadString("S", "missing", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadString("S", "outside", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadString("S", ";commented", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadString("S", "; indented", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadString("S", "noequals", "DEF"), "DEF");
    EXPECT_EQ(ini.ReadString("S", "elsewhere", "DEF"), "DEF");
    // The default comes back exactly as passed, blanks included; it is not trimmed like file
    // values.
    EXPECT_EQ(ini.ReadString("Missing", "empty", "  DEF  "), "  DEF  ");
    // Empty text is not a number, so the integer read falls back to its default even though the
    // key exists.
    EXPECT_EQ(ini.ReadInteger("S", "empty", 7), 7);

    // A missing file reads as empty for every type, and reading must not create it.
    const IniFile noFile(folder / "nothing.ini");
    EXPECT_EQ(noFile.ReadString("S", "a", "DEF"), "DEF");
    EXPECT_EQ(noFile.ReadInteger("S", "a", -4), -4);
    EXPECT_TRUE(noFile.ReadBool("S", "a", true));
    EXPECT_FALSE(fs::exists(folder / "nothing.ini"));
}

TEST(IniFileRead, NamesMatchWithoutRegardToCase)
{
    ScratchFolder folder;
    // The padded section header "[  Long Desc  ]" is matched by the unpadded name, so header names
    // are trimmed too.
    WriteBytes(folder / "t.ini", "[FieldsOrder]\nFIELDS=12\n[  Long Desc  ]\nl0=x\n");
    const IniFile ini(folder / "t.ini");
    EXPECT_EQ(ini.ReadInteger("fieldsorder", "Fields", 0), 12);
    EXPECT_EQ(ini.ReadInteger("FIELDSORDER", "fields", 0), 12);
    EXPECT_EQ(ini.ReadString("LONG DESC", "L0", ""), "x");
}

TEST(IniFileRead, KeyNamesAreTheReadableKeysOfTheFirstSectionInFileOrder)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini",
               "[Other]\nnum5=1\n"
               "[FieldsOrder]\nFields=3\n; num9=1\nno equals sign\n NUM0 = 4\nnum0=5\n=lost\nchk0=\n"
               "[fieldsorder]\nnum7=1\n");
    const IniFile ini(folder / "t.ini");
    // Only the first [FieldsOrder] is listed; the later "[fieldsorder]" and its num7 are ignored.
    // Names keep their file spelling, trimmed (" NUM0 " gives "NUM0"). The second num0 is dropped
    // as a case-blind repeat. The comment, the line without '=' and the empty name of "=lost" are
    // skipped, while chk0 counts although its value is empty.
    EXPECT_EQ(ini.KeyNames("FIELDSORDER"), (std::vector<std::string>{"Fields", "NUM0", "chk0"}));
    EXPECT_TRUE(ini.KeyNames("Absent").empty());
}

TEST(IniFileRead, CutsTextsTo2047Characters)
{
    struct Case {
        std::string value;
        std::string expected;
    };
    const std::string a2047(2047, 'a');
    // The cut applies after trimming and unquoting. "'" + 2047 a's + "bc'" is unquoted to 2049
    // characters and then cut to the 2047 a's. Cutting the raw 2051 bytes first would have left
    // the opening quote unmatched and kept it.
    const Case cases[] = {
        {a2047, a2047},
        {a2047 + "b", a2047},
        {std::string(3000, 'c'), std::string(2047, 'c')},
        {"\"" + a2047 + "\"", a2047},
        {"'" + a2047 + "bc'", a2047},
        {"   " + a2047 + "b   ", a2047},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "t.ini", "[S]\r\na=" + c.value + "\r\n");
        const std::string read = IniFile(folder / "t.ini").ReadString("S", "a", "");
        EXPECT_EQ(read, c.expected) << "value of " << c.value.size() << " characters";
    }
}

TEST(IniFileRead, LfAndCrLfFilesReadAlike)
{
    ScratchFolder folder;
    // The blank line inside [S] must not end the section, and '3' in quotes must still parse as an
    // integer.
    const std::string lf = "[S]\na=1\nb= two \n\n[T]\nc='3'\n";
    WriteBytes(folder / "lf.ini", lf);
    WriteBytes(folder / "crlf.ini", ReplaceAll(lf, "\n", "\r\n"));
    for (const char* name : {"lf.ini", "crlf.ini"}) {
        const IniFile ini(folder / name);
        EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1) << name;
        EXPECT_EQ(ini.ReadString("S", "b", ""), "two") << name;
        EXPECT_EQ(ini.ReadInteger("T", "c", 0), 3) << name;
    }
}

// --- Reading integers and flags --------------------------------------------

TEST(IniFileRead, IntegersDecimalHexadecimalOrTheDefault)
{
    constexpr std::int32_t kDefault = -77;
    struct Case {
        std::string value;
        std::int32_t expected;
    };
    // Decimal takes an optional sign and leading zeros but must fit 32 signed bits. "0x"/"0X" and
    // "$" take hexadecimal digits, and "$" reads the full 32-bit pattern, so $FFFFFFFF is -1 and
    // $80000000 is INT_MIN. Leading zero digits are allowed (0x00000000010 is 16), but a value
    // over 32 bits, a sign before a prefix, a prefix without digits, or any other leftover
    // character gives the default.
    const Case cases[] = {
        {"12", 12},
        {"+7", 7},
        {"-15", -15},
        {"007", 7},
        {"  42  ", 42},
        {"'42'", 42},
        {"\"-3\"", -3},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x7FFFFFFF", INT_MAX},
        {"0x00000000010", 16},
        {"0x", kDefault},
        {"0X", kDefault},
        {"0xG", kDefault},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"$100000000", kDefault},
        {"$", kDefault},
        {"$-1", kDefault},
        {"-0x10", kDefault},
        {"-$10", kDefault},
        {"0", 0},
        {"00x10", kDefault},
        {"12abc", kDefault},
        {"1.5", kDefault},
        {"1 2", kDefault},
        {"- 5", kDefault},
        {"-", kDefault},
        {"+", kDefault},
        {"TRUE", kDefault},
        {"", kDefault},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "t.ini", "[S]\r\nn=" + c.value + "\r\n");
        EXPECT_EQ(IniFile(folder / "t.ini").ReadInteger("S", "n", kDefault), c.expected) << '"' << c.value << '"';
    }
}

TEST(IniFileRead, FlagsAreIntegersTrueWhenNotZero)
{
    struct Case {
        std::string line;  // "" leaves the key out
        bool withDefaultOn;
        bool withDefaultOff;
    };
    // A flag is read as an integer and is true when it is not zero. Text such as TRUE or no, an
    // empty value and a missing key all give the default. That is why those rows differ between
    // the two columns.
    const Case cases[] = {
        {"f=1", true, true},     {"f=0", false, false},  {"f=2", true, true},         {"f=-1", true, true},
        {"f=0x0", false, false}, {"f=$0", false, false}, {"f=TRUE", true, false},     {"f=no", true, false},
        {"f=", true, false},     {"", true, false},      {"f= 0 ", false, false},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        WriteBytes(folder / "t.ini", "[S]\r\n" + c.line + "\r\n");
        const IniFile ini(folder / "t.ini");
        EXPECT_EQ(ini.ReadBool("S", "f", true), c.withDefaultOn) << c.line;
        EXPECT_EQ(ini.ReadBool("S", "f", false), c.withDefaultOff) << c.line;
    }
}

// --- Writing -----------------------------------------------------------------

TEST(IniFileWrite, CreatesAMissingFileWithCrLfLines)
{
    ScratchFolder folder;
    IniFile ini(folder / "new.ini");
    ini.WriteString("S", "text", "  kept as given  ");
    // INT_MIN is spelled this way because the literal 2147483648 does not fit an int before the
    // minus applies.
    ini.WriteInteger("S", "number", -2147483647 - 1);
    ini.WriteBool("T", "on", true);
    ini.WriteBool("T", "off", false);
    // With no existing file to copy a style from, lines end in CRLF. Sections appear in call
    // order, key=value has no blanks around '=', and the value is written unquoted, so its blanks
    // survive only until a later read trims them. Flags are written as 1 and 0.
    EXPECT_EQ(ReadBytes(folder / "new.ini"),
              "[S]\r\ntext=  kept as given  \r\nnumber=-2147483648\r\n"
              "[T]\r\non=1\r\noff=0\r\n");
}

TEST(IniFileWrite, EachWriteIsOnDiskWhenItReturns)
{
    ScratchFolder folder;
    IniFile ini(folder / "t.ini");
    ini.WriteInteger("S", "a", 1);
    EXPECT_EQ(ReadBytes(folder / "t.ini"), "[S]\r\na=1\r\n");
    ini.WriteInteger("S", "a", 2);
    EXPECT_EQ(ReadBytes(folder / "t.ini"), "[S]\r\na=2\r\n");
    // The object's own reads reflect its last write without being rebuilt.
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 2);
    // Only the settings file is left behind, no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

// One file with everything a write must leave alone, in both line-end styles.
class IniFileForeignContent : public testing::TestWithParam<std::string> {
protected:
    // The fixture written with LF; the parameter is the line end the test uses.
    std::string WithEnding(const std::string& lfText) const { return ReplaceAll(lfText, "\n", GetParam()); }

    // Holds a comment and a key before any section, blank lines, a padded "Alpha = 1", an inner
    // comment and a line with no '='. Every one of these must come through each write unchanged.
    const std::string original_ =
        "; written by hand\n"
        "orphan=before any section\n"
        "\n"
        "[First]\n"
        "Alpha = 1\n"
        "; inner comment\n"
        "Beta=2\n"
        "not a key line\n"
        "\n"
        "[Second]\n"
        "Gamma=3\n";
};

TEST_P(IniFileForeignContent, ReplacingAKeyChangesOnlyItsValue)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini", WithEnding(original_));
    // The section and key are given in other cases; the existing line keeps its own spelling and
    // the blanks around '=', and only the value text changes.
    IniFile(folder / "t.ini").WriteString("first", "ALPHA", "9");
    EXPECT_EQ(ReadBytes(folder / "t.ini"), WithEnding(ReplaceAll(original_, "Alpha = 1", "Alpha = 9")));
}

TEST_P(IniFileForeignContent, NewKeyGoesAfterTheLastKeyOfItsSection)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini", WithEnding(original_));
    IniFile(folder / "t.ini").WriteString("First", "Delta", "4");
    // The new key goes straight after Beta=2, the last key line of [First], ahead of the non-key
    // line and the blank line that close the section.
    EXPECT_EQ(ReadBytes(folder / "t.ini"), WithEnding(ReplaceAll(original_, "Beta=2\n", "Beta=2\nDelta=4\n")));
}

TEST_P(IniFileForeignContent, NewSectionIsAppendedAtTheEnd)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini", WithEnding(original_));
    IniFile(folder / "t.ini").WriteInteger("Third", "x", 5);
    // The appended section uses the file's line ending, which WithEnding checks for both styles.
    EXPECT_EQ(ReadBytes(folder / "t.ini"), WithEnding(original_ + "[Third]\nx=5\n"));
}

TEST_P(IniFileForeignContent, ErasingASectionRemovesExactlyItsLines)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.ini", WithEnding(original_));
    IniFile ini(folder / "t.ini");
    ini.EraseSection("FIRST");
    // Everything from the [First] header up to the [Second] header goes, including the inner
    // comment, the non-key line and the trailing blank line. The lines before the first section
    // stay.
    EXPECT_EQ(ReadBytes(folder / "t.ini"),
              WithEnding("; written by hand\norphan=before any section\n\n[Second]\nGamma=3\n"));
    // The object's later reads reflect the erase without rereading the file.
    EXPECT_EQ(ini.ReadString("First", "Beta", "gone"), "gone");
    EXPECT_EQ(ini.ReadInteger("Second", "Gamma", 0), 3);
}

// Runs each IniFileForeignContent test once with LF and once with CRLF text.
INSTANTIATE_TEST_SUITE_P(LineEnds, IniFileForeignContent, testing::Values("\n", "\r\n"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // raw line ends are mapped to Lf and CrLf.
                             return info.param == "\n" ? std::string("Lf") : std::string("CrLf");
                         });

TEST(IniFileWrite, EndsAnUnendedLastLineBeforeAddingLines)
{
    ScratchFolder folder;
    // The last line "a=1" has no line end. It gets the file's LF before b=2 is added, so the two
    // lines cannot run together.
    WriteBytes(folder / "a.ini", "[S]\na=1");
    IniFile(folder / "a.ini").WriteInteger("S", "b", 2);
    EXPECT_EQ(ReadBytes(folder / "a.ini"), "[S]\na=1\nb=2\n");

    // "[S]" has no line end at all, so no style can be copied and CRLF is used both to end it and
    // for the new lines.
    WriteBytes(folder / "b.ini", "[S]");
    IniFile(folder / "b.ini").WriteInteger("T", "c", 3);
    EXPECT_EQ(ReadBytes(folder / "b.ini"), "[S]\r\n[T]\r\nc=3\r\n");

    // Replacing a value on an unended last line keeps the line unended, since no line is added.
    WriteBytes(folder / "c.ini", "[S]\r\na=1");
    IniFile(folder / "c.ini").WriteInteger("S", "a", 7);
    EXPECT_EQ(ReadBytes(folder / "c.ini"), "[S]\r\na=7");
}

TEST(IniFileWrite, FirstOfDuplicateSectionsAndKeysIsTheOneReadAndWritten)
{
    ScratchFolder folder;
    // The key A is a case-blind duplicate of a, and [s] is a case-blind duplicate of [S].
    WriteBytes(folder / "t.ini",
               "[S]\n"
               "a=first\n"
               "A=second\n"
               "[Other]\n"
               "o=1\n"
               "[s]\n"
               "b=hidden\n");
    IniFile ini(folder / "t.ini");
    EXPECT_EQ(ini.ReadString("S", "a", ""), "first");
    // b under the later [s] is hidden because only the first matching section is searched.
    EXPECT_EQ(ini.ReadString("S", "b", "DEF"), "DEF");

    ini.WriteString("S", "a", "changed");
    ini.WriteString("S", "b", "new");
    EXPECT_EQ(ReadBytes(folder / "t.ini"),
              "[S]\na=changed\nA=second\nb=new\n[Other]\no=1\n[s]\nb=hidden\n");

    ini.EraseSection("S");
    // Unlike reads and writes, the erase removes every matching section, both [S] and [s].
    EXPECT_EQ(ReadBytes(folder / "t.ini"), "[Other]\no=1\n");
}

TEST(IniFileWrite, ErasingAnAbsentSectionWritesNothing)
{
    ScratchFolder folder;
    IniFile(folder / "none.ini").EraseSection("S");
    EXPECT_FALSE(fs::exists(folder / "none.ini"));

    // The erase must not even add a line end to the unended "x=1".
    WriteBytes(folder / "t.ini", "[T]\nx=1");
    IniFile(folder / "t.ini").EraseSection("S");
    EXPECT_EQ(ReadBytes(folder / "t.ini"), "[T]\nx=1");
}

TEST(IniFileWrite, RoundTripThroughANewReader)
{
    ScratchFolder folder;
    {
        IniFile ini(folder / "t.ini");
        ini.WriteString("Texts", "tab and semicolon", "a\tb;c = d");
        // Bytes at or above 0x80 must pass through unchanged both ways.
        ini.WriteString("Texts", "high bytes", "caf\xe9 \x80 \xff");
        ini.WriteString("Texts", "empty", "");
        ini.WriteInteger("Numbers", "min", INT_MIN);
        ini.WriteInteger("Numbers", "max", INT_MAX);
        ini.WriteBool("Numbers", "flag", false);
    }
    const IniFile ini(folder / "t.ini");
    EXPECT_EQ(ini.ReadString("texts", "TAB AND SEMICOLON", ""), "a\tb;c = d");
    EXPECT_EQ(ini.ReadString("Texts", "high bytes", ""), "caf\xe9 \x80 \xff");
    EXPECT_EQ(ini.ReadString("Texts", "empty", "DEF"), "");
    EXPECT_EQ(ini.ReadInteger("Numbers", "min", 0), INT_MIN);
    EXPECT_EQ(ini.ReadInteger("Numbers", "max", 0), INT_MAX);
    EXPECT_FALSE(ini.ReadBool("Numbers", "flag", true));
}

TEST(IniFileWrite, LineBreaksInNamesOrValuesAreRefusedBeforeWriting)
{
    ScratchFolder folder;
    IniFile ini(folder / "t.ini");
    // A CR or LF in the section, key or value throws invalid_argument before anything reaches
    // disk, so the file is never created.
    EXPECT_THROW(ini.WriteString("S", "a", "two\r\nlines"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "a\n", "x"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S\r", "a", "x"), std::invalid_argument);
    EXPECT_THROW(ini.EraseSection("S\n"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(folder / "t.ini"));
}

// --- Refused writes ----------------------------------------------------------
// The tests run as root, which ignores permission bits on folders, so each
// refusal is made in a way that stops root too: a folder path through a regular
// file, a folder where the temporary file must go, or a folder where the
// settings file should be.

TEST(IniFileRefusedWrite, FolderThatIsARegularFileNamesTheFullPath)
{
    ScratchFolder folder;
    WriteBytes(folder / "plain", "not a folder");
    // The folder part of the path is a regular file, so no file can be created there, even by
    // root.
    const fs::path path = folder / "plain" / "KVWIZARD.Cfg";
    IniFile ini(path);
    EXPECT_EQ(MessageOf([&] { ini.WriteString("S", "a", "1"); }), "Unable to write to " + path.string());
    EXPECT_EQ(MessageOf([&] { ini.WriteInteger("S", "a", 1); }), "Unable to write to " + path.string());
    EXPECT_EQ(MessageOf([&] { ini.WriteBool("S", "a", true); }), "Unable to write to " + path.string());
}

TEST(IniFileRefusedWrite, RelativePathIsReportedInFull)
{
    ScratchFolder folder;
    WriteBytes(folder / "plain", "not a folder");
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    // The message must name the absolute path under the working folder used during the call. The
    // working folder is restored before the check so a failure does not leave later tests running
    // in the scratch folder.
    const std::string message = MessageOf([] { IniFile("plain/settings.ini").WriteInteger("S", "a", 1); });
    fs::current_path(before);
    EXPECT_EQ(message, "Unable to write to " + (folder.Path() / "plain" / "settings.ini").string());
}

TEST(IniFileRefusedWrite, EarlierWritesStayAndTheObjectKeepsTheFileState)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    WriteBytes(path, "; mine\n[S]\na=0\n");
    IniFile ini(path);
    ini.WriteInteger("S", "a", 1);
    const std::string afterFirstWrite = ReadBytes(path);
    EXPECT_EQ(afterFirstWrite, "; mine\n[S]\na=1\n");

    // Writes go through path + ".tmp"; a folder of that name makes each write fail.
    fs::create_directory(folder / "KVWIZARD.Cfg.tmp");  // blocks the temporary file
    EXPECT_EQ(MessageOf([&] { ini.WriteInteger("S", "b", 2); }), "Unable to write to " + path.string());
    EXPECT_EQ(MessageOf([&] { ini.EraseSection("S"); }), "Unable to write to " + path.string());
    EXPECT_EQ(ReadBytes(path), afterFirstWrite);
    // After the refusals the object still holds a=1 and has neither the refused b nor the erase.
    EXPECT_EQ(ini.ReadString("S", "b", "absent"), "absent");
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);

    fs::remove(folder / "KVWIZARD.Cfg.tmp");
    ini.WriteInteger("S", "c", 3);
    // Once the block is removed, the next write builds on the object's state, with no trace of the
    // refused calls.
    EXPECT_EQ(ReadBytes(path), "; mine\n[S]\na=1\nc=3\n");
}

TEST(IniFileWrite, ChangesOfSeveralSectionsGoToDiskTogether)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    const std::string before = "; mine\n[Defs]\nCat = Old\nBuy=1\n\n[Long Desc]\nL0=a\nL1=b\n[Tail]\nx=1";
    WriteBytes(path, before);
    // DEFS matches [Defs] case-blind. cat rewrites "Cat = Old" keeping its blanks. Wgt then wgt
    // give one new line, Wgt=3, with the first spelling and the last value, placed after Buy=4 and
    // before the blank line. Long Desc is erased, L1 included, and rebuilt at the end. Fresh is
    // appended, and erasing the absent section adds nothing.
    const std::vector<IniFile::SectionChange> changes{
        {"DEFS", false, {{"cat", "New"}, {"Wgt", "2"}, {"wgt", "3"}, {"Buy", "4"}}},
        {"Long Desc", true, {{"L0", "only"}}},
        {"Fresh", false, {{"k", "v"}}},
        {"Absent", true, {}},
    };
    // Erasing [Long Desc] makes the unended "x=1" the last kept line; it gains a "\n" before the
    // rebuilt sections are appended.
    const std::string after =
        "; mine\n[Defs]\nCat = New\nBuy=4\nWgt=3\n\n[Tail]\nx=1\n[Long Desc]\nL0=only\n[Fresh]\nk=v\n";

    // A refused write leaves the file and the object as they were.
    fs::create_directory(folder / "KVWIZARD.Cfg.tmp");
    IniFile ini(path);
    // The whole set is refused as one write: the file and the object's old Cat value both stay as
    // they were.
    EXPECT_EQ(MessageOf([&] { ini.WriteChanges(changes); }), "Unable to write to " + path.string());
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ini.ReadString("Defs", "Cat", ""), "Old");

    fs::remove(folder / "KVWIZARD.Cfg.tmp");
    ini.WriteChanges(changes);
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(ini.ReadString("Long Desc", "L1", "absent"), "absent");

    // The same changes one call at a time give the same file.
    WriteBytes(path, before);
    IniFile oneByOne(path);
    // Erase then write each key; this order is the same one WriteChanges must match.
    for (const IniFile::SectionChange& change : changes) {
        if (change.replace)
            oneByOne.EraseSection(change.section);
        for (const IniFile::KeyValue& entry : change.keys)
            oneByOne.WriteString(change.section, entry.key, entry.value);
    }
    EXPECT_EQ(ReadBytes(path), after);

    // A line break anywhere refuses the whole set before anything is written.
    std::vector<IniFile::SectionChange> broken = changes;
    // The bad value is in the last change, so the check must scan the whole set before writing any
    // of it.
    broken.back().keys.push_back({"late", "two\nlines"});
    EXPECT_THROW(ini.WriteChanges(broken), std::invalid_argument);
    EXPECT_EQ(ReadBytes(path), after);
}

TEST(IniFileRefusedWrite, FolderInPlaceOfTheFileReadsAsEmptyAndRefusesWrites)
{
    ScratchFolder folder;
    const fs::path path = folder / "KVWIZARD.Cfg";
    fs::create_directory(path);
    IniFile ini(path);
    // A folder at the file's path reads like a missing file but cannot be written, and the folder
    // is left in place.
    EXPECT_EQ(ini.ReadInteger("S", "a", 5), 5);
    EXPECT_EQ(MessageOf([&] { ini.WriteInteger("S", "a", 1); }), "Unable to write to " + path.string());
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(IniFileRefusedWrite, FileWithoutOwnerWritePermissionIsLeftAlone)
{
    ScratchFolder folder;
    const fs::path path = folder / "t.ini";
    WriteBytes(path, "[S]\na=1\n");
    // Only read bits are set. The write is refused and the bytes are left as they were, while
    // reading still works.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("S", "a", 0), 1);
    EXPECT_EQ(MessageOf([&] { ini.WriteInteger("S", "a", 2); }), "Unable to write to " + path.string());
    EXPECT_EQ(ReadBytes(path), "[S]\na=1\n");
}

TEST(IniFileWrite, KeepsTheFilePermissions)
{
    ScratchFolder folder;
    const fs::path path = folder / "t.ini";
    WriteBytes(path, "[S]\na=1\n");
    // The check below depends on POSIX permission bits, so the rest of the test is skipped on
    // Windows.
    KORVEL_SKIP_REST_ON_WINDOWS("POSIX permission bits");
    const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path, chosen);
    IniFile(path).WriteInteger("S", "a", 2);
    // The rewrite must leave the file with exactly the permission bits it had before.
    EXPECT_EQ(fs::status(path).permissions(), chosen);
}

}  // namespace
}  // namespace korvel
