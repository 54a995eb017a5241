/*
 * Tests for finding price lists under a program folder: names are read from KVHOST.Cfg in the
 * "Price Lists" folder, folders and files are found whatever their letter case,
 * FindPriceListFolders works only for a configured position, and ListFolderName names each list's
 * folder.
 */
#include "export/price_list_locations.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "export_fixture.h"

namespace korvel {
namespace {

TEST(ReadPriceListNames, ListsNamesInKeyOrderUpToTheFirstGapOrEmptyValue)
{
    struct Case {
        const char* configuration;
        std::vector<std::string> names;
    };
    // Traced rules: section and key names ignore letter case, CRLF and LF both work, names are
    // ordered by key number rather than file order, and reading stops at the first missing number
    // (List2 here) or at a blank value (spaces only count as blank). Duplicate names are kept,
    // other sections are ignored, and an empty file gives no names.
    const Case cases[] = {
        {"[Korvels]\r\nList0=Main\r\nList1=Wholesale\r\n", {"Main", "Wholesale"}},
        {"[korvels]\nlist1=Second\nLIST0=First\nList3=After the gap\n", {"First", "Second"}},
        {"[Korvels]\nList0=Same\nList1=Same\nList2=   \nList3=Hidden\n", {"Same", "Same"}},
        {"[Other]\nList0=Main\n", {}},
        {"", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.configuration);
        test::ScratchFolder program;
        test::WriteBytes(program.Path() / "Price Lists" / "KVHOST.Cfg", test.configuration);
        EXPECT_EQ(ReadPriceListNames(program.Path()), test.names);
    }
    // A program folder with no configuration file gives an empty list, not an error.
    test::ScratchFolder empty;
    EXPECT_TRUE(ReadPriceListNames(empty.Path()).empty());
}

TEST(ReadPriceListNames, FindsFoldersAndFilesWhateverTheirLetterCase)
{
    test::ScratchFolder program;
    test::WriteBytes(program.Path() / "PRICE LISTS" / "kvhost.cfg", "[Korvels]\nList0=Main\n");
    std::filesystem::create_directories(program.Path() / "PRICE LISTS" / "list 2");
    std::filesystem::create_directories(program.Path() / "db-d");
    EXPECT_EQ(ReadPriceListNames(program.Path()), std::vector<std::string>{"Main"});
#ifdef _WIN32
    // The file system ignores letter case: either name is the folder.
    EXPECT_TRUE(std::filesystem::equivalent(PriceListFolder(program.Path(), 2), program.Path() / "PRICE LISTS" / "list 2"));
    EXPECT_TRUE(std::filesystem::equivalent(TemplateFolder(program.Path()), program.Path() / "db-d"));
#else
    // Where letter case matters, the paths returned use the names as they exist on disk.
    EXPECT_EQ(PriceListFolder(program.Path(), 2), program.Path() / "PRICE LISTS" / "list 2");
    EXPECT_EQ(TemplateFolder(program.Path()), program.Path() / "db-d");
#endif
}

TEST(FindPriceListFolders, FindsBothFoldersWhateverTheirLetterCaseOnlyForAConfiguredPosition)
{
    test::ScratchFolder program;
    test::WriteBytes(program.Path() / "price lists" / "KVHOST.CFG", "[Korvels]\nList0=Main\nList1=Second\n");
    std::filesystem::create_directories(program.Path() / "price lists" / "LIST 1");
    std::filesystem::create_directories(program.Path() / "DB-D");
    // Position 1 is configured, because the file names two lists (Main and Second).
    const PriceListFolders folders = FindPriceListFolders(program.Path(), 1);
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::equivalent(folders.priceList, program.Path() / "price lists" / "LIST 1"));
    EXPECT_TRUE(std::filesystem::equivalent(folders.importTemplate, program.Path() / "DB-D"));
#else
    EXPECT_EQ(folders.priceList, program.Path() / "price lists" / "LIST 1");
    EXPECT_EQ(folders.importTemplate, program.Path() / "DB-D");
#endif
    // The error names the configuration file as the program spells it, not in the letter case
    // found on disk.
    const std::string configuration = (program.Path() / "Price Lists" / "KVHOST.Cfg").string();
    // -1 and 2 both fall outside the two configured names, so each must raise the same error
    // ending in "names 2".
    for (const int position : {-1, 2}) {
        SCOPED_TRACE(position);
        try {
            FindPriceListFolders(program.Path(), position);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), "No price list is configured at position " +
                                                     std::to_string(position) + ": " + configuration + " names 2");
        }
    }
}

TEST(ListFolderName, DefaultForTheFirstListAndListNWithABlankForTheOthers)
{
    // Position 0 maps to "Default"; every other position maps to "List" plus a space and the
    // number.
    EXPECT_EQ(ListFolderName(0), "Default");
    EXPECT_EQ(ListFolderName(1), "List 1");
    EXPECT_EQ(ListFolderName(12), "List 12");
}

}  // namespace
}  // namespace korvel
