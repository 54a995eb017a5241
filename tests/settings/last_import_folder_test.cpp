/*
 * Tests RememberImportFolder and ImportFolderToOpen through a settings file in a scratch folder.
 * Remembering stores the picked file's folder as a quoted LastFolder value under [Import File],
 * and opening returns that folder if it still exists as a folder. Otherwise opening returns an
 * empty path.
 */
#include "settings/last_import_folder.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

TEST(LastImportFolder, TheFolderOfThePickedFileComesBackWhateverItsName)
{
#ifdef _WIN32
    // Windows refuses quotes in names and drops blanks at their end; names
    // reach it as UTF-8.
    const char* names[] = {"plain", " blanks before", "caf\xC3\xA9", "a=b;c[d]"};
#else
    // The names test edge cases for the value: blanks the reader would trim, embedded quotes, a
    // byte above 0x7F, and '=', ';' and brackets.
    const char* names[] = {"plain", " blanks at both ends ", "with \"quotes\"", "caf\xE9", "a=b;c[d]"};
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ScratchFolder scratch;
        const fs::path folder = scratch.Path() / name;
        fs::create_directories(folder);
        const fs::path settings = scratch.Path() / "KVWIZARD.Cfg";
        // Only the folder part of products.txt is stored, and the file itself never exists.
        RememberImportFolder(settings, folder / "products.txt");
        EXPECT_EQ(ImportFolderToOpen(settings), folder);
    }
}

// The key is written alone: every other line, unsaved choices' sections
// included, stays byte for byte; a second pick replaces the one line.
TEST(LastImportFolder, WritingChangesNoOtherLineOfTheSettingsFile)
{
    ScratchFolder scratch;
    fs::create_directories(scratch.Path() / "first");
    fs::create_directories(scratch.Path() / "second");
    const fs::path settings = scratch.Path() / "KVWIZARD.Cfg";
    const std::string original = "; kept\r\n[FieldsOrder]\r\nFields=2\r\nnum0=0\r\n\r\n[Defs]\r\nTaxRate = 17.5 \r\n";
    WriteBytes(settings, original);

    RememberImportFolder(settings, scratch.Path() / "first" / "a.txt");
    // The value is wrapped in double quotes, so blanks at either end survive the reader's
    // trimming. The new section is appended with the file's CRLF ending.
    const std::string firstLine = "LastFolder=\"" + (scratch.Path() / "first").string() + "\"\r\n";
    EXPECT_EQ(ReadBytes(settings), original + "[Import File]\r\n" + firstLine);

    RememberImportFolder(settings, scratch.Path() / "second" / "b.txt");
    // The second pick rewrites the same line rather than adding one.
    EXPECT_EQ(ReadBytes(settings),
              original + "[Import File]\r\nLastFolder=\"" + (scratch.Path() / "second").string() + "\"\r\n");
    EXPECT_EQ(ImportFolderToOpen(settings), scratch.Path() / "second");
}

TEST(LastImportFolder, NothingUsableGivesNoFolder)
{
    struct Case {
        const char* name;
        std::string settings;  // "<scratch>" stands for the scratch folder
    };
    const Case cases[] = {
        {"no settings file", ""},
        {"no key", "[Import File]\r\n"},
        {"empty value", "[Import File]\r\nLastFolder=\r\n"},
        {"a folder that has gone", "[Import File]\r\nLastFolder=<scratch>/gone\r\n"},
        {"a file, not a folder", "[Import File]\r\nLastFolder=<scratch>/KVWIZARD.Cfg\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchFolder scratch;
        const fs::path settings = scratch.Path() / "KVWIZARD.Cfg";
        if (!test.settings.empty()) {
            std::string text = test.settings;
            // 9 is the length of "<scratch>". Only its first occurrence is replaced, which is all
            // these cases hold.
            if (const std::size_t at = text.find("<scratch>"); at != std::string::npos)
                text.replace(at, 9, scratch.Path().string());
            WriteBytes(settings, text);
        }
        EXPECT_EQ(ImportFolderToOpen(settings), fs::path());
    }
}

TEST(LastImportFolder, AFolderNameWithALineBreakIsNotRemembered)
{
    ScratchFolder scratch;
    const fs::path settings = scratch.Path() / "KVWIZARD.Cfg";
    WriteBytes(settings, "[FieldsOrder]\r\nFields=1\r\n");
    // The refused write must not escape as an exception, since the test would then fail, and the
    // file keeps its bytes.
    RememberImportFolder(settings, scratch.Path() / "two\nlines" / "a.txt");
    EXPECT_EQ(ReadBytes(settings), "[FieldsOrder]\r\nFields=1\r\n");
}

}  // namespace
}  // namespace korvel
