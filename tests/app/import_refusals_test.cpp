// "&Import" of a file that gives no product (empty, only blank lines, a
// program) and of a file with lines that make no row.

#include <QMessageBox>
#include <QTableView>

#include <string>
#include <vector>

#include "import/import_file.h"
#include "import/text_file_check.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

using namespace std::string_literals;

class ImportRefusalsTest : public WizardTest {
protected:
    void SetUp() override { WriteBytes(shop / "KVWIZARD.Cfg", kFixtureSettings); }

    QString Text(int row, int column) { return Grid()->index(row, column).data().toString(); }
};

// The grid always keeps one data row: an import without products must not
// leave the earlier import's product in it for "&Finish" to write.
TEST_F(ImportRefusalsTest, AFileWithoutProductsSaysSoStaysOnStep1AndLeavesNoEarlierRow)
{
    StartWizard();
    Click("cmdGotoStep1");
    WriteBytes(shop / "products.txt", "OLD\tTools\tHammer\r\n");
    WriteBytes(shop / "empty.txt", "");
    WriteBytes(shop / "blank.txt", "\r\n \t\r\n");
    const QString noProducts = QString::fromLatin1(kNoProductsMessage);
    const struct {
        std::filesystem::path file;
        QString message;
    } cases[] = {
        {shop / "empty.txt", noProducts},
        {shop / "blank.txt",
         noProducts + "\n\n2 lines without content (empty, or only tabs and blanks) were skipped."},
        {"/proc/self/exe", QString::fromLatin1(kNotTextMessage)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PickAndImport(shop / "products.txt").empty());
        ASSERT_EQ(ShownPage(), "panelStep2");
        ASSERT_EQ(Text(0, 0), "OLD");
        Click("cmdBacktoOne");
        EXPECT_EQ(PickAndImport(c.file), std::vector<QString>{c.message}) << c.file;
        EXPECT_EQ(ShownPage(), "panelStep1") << c.file;
        EXPECT_FALSE(windows->frmProgress.isVisible()) << c.file;
        EXPECT_EQ(Grid()->rowCount(), 1) << c.file;
        EXPECT_EQ(Text(0, 0), "") << c.file;
        EXPECT_EQ(Text(0, 1), "") << c.file;
    }
}

TEST_F(ImportRefusalsTest, LinesThatMakeNoRowAreSaidBeforeStep2)
{
    StartWizard();
    Click("cmdGotoStep1");
    WriteBytes(shop / "products.txt", "A1\tTools\r\n\r\nA2\tGarden\0lost\r\nA3\r\n"s);
    EXPECT_EQ(PickAndImport(shop / "products.txt"),
              std::vector<QString>{"A NUL byte on line 3 ends what is read of the file: the rest of line 3 and 1 "
                                   "line after it were not read.\n\n1 line without content (empty, or only tabs and "
                                   "blanks) was skipped."});
    EXPECT_EQ(ShownPage(), "panelStep2");
    EXPECT_FALSE(windows->frmProgress.isVisible());
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Text(1, 0), "A2");
}

}  // namespace
}  // namespace korvel::test
