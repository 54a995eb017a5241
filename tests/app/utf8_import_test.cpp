// UTF-8 import files on page 1: a file that looks like UTF-8 brings up
// "Convert from UTF-8", ticked; the import then converts it and reports every
// character it had to replace; unticked, or for any other file, the bytes are
// read as they are.

#include <QCheckBox>
#include <QLabel>
#include <QTableView>

#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate.
const std::string kUtf8Products =
    "\xEF\xBB\xBF" "A1\tCaf\xC3\xA9 \xE2\x82\xAC\tHammer\r\n"
    "A2\tT\xE4\xB8\xAD\tSaw \xF0\x9F\x98\x80\r\n";

class Utf8ImportTest : public WizardTest {
protected:
    void SetUp() override
    {
        WriteBytes(shop / "KVWIZARD.Cfg", kFixtureSettings);
        WriteBytes(shop / "utf8.txt", kUtf8Products);
        WriteBytes(shop / "plain.txt", "A1\tCaf\xE9\tHammer\r\n");
        StartWizard();
        Click("cmdGotoStep1");
    }

    QCheckBox* Convert() { return Find<QCheckBox>(Main(), "chkConvertFromUtf8"); }
    QLabel* Detected() { return Find<QLabel>(Main(), "lblUtf8Detected"); }
    QString Text(int row, int column) { return Grid()->index(row, column).data().toString(); }

    // Every box the import opens is answered Ok and returned, so tests can inspect the report, or
    // check that there was none.
    std::vector<SeenBox> Import()
    {
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        Click("cmdImportFile");
        return answerer.seen;
    }
};

TEST_F(Utf8ImportTest, OfferedTickedForAUtf8FileAndHiddenForAPlainOne)
{
    // The box stays hidden until a pick. Picking plain.txt after utf8.txt hides and unticks it, so
    // an earlier tick is not carried to another file.
    EXPECT_TRUE(Convert()->isHidden());
    Pick(shop / "utf8.txt");
    EXPECT_TRUE(Convert()->isVisible());
    EXPECT_TRUE(Convert()->isChecked());
    EXPECT_EQ(Convert()->text(), "Convert from &UTF-8");
    EXPECT_TRUE(Detected()->isVisible());

    Pick(shop / "plain.txt");
    EXPECT_TRUE(Convert()->isHidden());
    EXPECT_FALSE(Convert()->isChecked());
    EXPECT_TRUE(Detected()->isHidden());
}

TEST_F(Utf8ImportTest, TickedTheGridShowsConvertedTextAndEveryReplacedCharacterIsReported)
{
    Pick(shop / "utf8.txt");
    const std::vector<SeenBox> seen = Import();
    EXPECT_EQ(ShownPage(), "panelStep2");
    // The byte order mark is dropped, not kept in front of the first value.
    EXPECT_EQ(Text(0, 0), "A1");  // no byte order mark before the first value
    EXPECT_EQ(Text(0, 1), QString::fromUtf8("Café €"));
    // Characters without a Windows-1252 form become one "?" each; the others keep their converted
    // form.
    EXPECT_EQ(Text(1, 1), "T?");
    EXPECT_EQ(Text(1, 2), "Saw ?");

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Characters Replaced");
    EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
    // Each entry gives the file line, the field's caption from the field order, the code point,
    // the character and its replacement.
    EXPECT_EQ(seen[0].text, QString::fromUtf8("2 characters of the file have no Windows-1252 form and were "
                                              "replaced by \"?\":\n\n"
                                              "Line 2, Category: U+4E2D 中 replaced by ?\n"
                                              "Line 2, Short Desc: U+1F600 😀 replaced by ?"));
}

TEST_F(Utf8ImportTest, UntickedTheBytesAreReadAsTheyAre)
{
    Pick(shop / "utf8.txt");
    Convert()->setChecked(false);
    // Unticked, no box appears, and the multi-byte sequences show as one character per byte.
    EXPECT_TRUE(Import().empty());
    EXPECT_EQ(Text(0, 0), QString::fromUtf8("ï»¿A1"));
    EXPECT_EQ(Text(0, 1), QString::fromUtf8("CafÃ© â‚¬"));
}

// The box's text stays short; its details list every replacement, none cut.
TEST_F(Utf8ImportTest, LongReportShowsItsFirstTwentyLinesAndTheCountAndListsAllInItsDetails)
{
    // This makes 25 lines, each with one replaced character in the Category column.
    std::string products;
    for (int line = 1; line <= 25; ++line)
        products += "C" + std::to_string(line) + "\t\xE4\xB8\xAD\r\n";
    WriteBytes(shop / "many.txt", products);
    Pick(shop / "many.txt");
    const std::vector<SeenBox> seen = Import();
    ASSERT_EQ(seen.size(), 1u);
    const QStringList details = seen[0].detail.split('\n');
    // The details hold all 25 entries, none cut.
    ASSERT_EQ(details.size(), 25);
    EXPECT_EQ(details[0], QString::fromUtf8("Line 1, Category: U+4E2D 中 replaced by ?"));
    EXPECT_EQ(details[24], QString::fromUtf8("Line 25, Category: U+4E2D 中 replaced by ?"));
    const QStringList lines = seen[0].text.split('\n');
    // The text has the count line, a blank line, the first 20 entries and one "... and 5 more"
    // line: 2 + 20 + 1 = 23.
    ASSERT_EQ(lines.size(), 2 + 20 + 1);
    EXPECT_EQ(lines[0], "25 characters of the file have no Windows-1252 form and were replaced by \"?\":");
    EXPECT_EQ(lines[2], QString::fromUtf8("Line 1, Category: U+4E2D 中 replaced by ?"));
    EXPECT_EQ(lines[21], QString::fromUtf8("Line 20, Category: U+4E2D 中 replaced by ?"));
    EXPECT_EQ(lines[22], "... and 5 more");
}

// "Save list..." writes every replacement to the chosen file; a file that
// cannot be written says so in an error box, after the list's own box.
TEST_F(Utf8ImportTest, SaveListWritesEveryReplacementOrSaysWhyItCannot)
{
    std::string products;
    for (int line = 1; line <= 25; ++line)
        products += "C" + std::to_string(line) + "\t\xE4\xB8\xAD\r\n";
    WriteBytes(shop / "many.txt", products);
    QString choice;
    std::vector<QString> offered;
    // The chooser stub records the file it is offered and returns `choice`, so the test can steer
    // the save and check what each call proposed.
    Main().SetReplacedCharactersFileChooser([&](QWidget*, const QString& lastFile) {
        offered.push_back(lastFile);
        return choice;
    });
    Pick(shop / "many.txt");

    choice = QString::fromStdString((shop / "replaced.txt").string());
    {
        // Answering Save on the report calls the chooser and writes the list; a successful write
        // adds no box, and the import still reaches page 2.
        MessageBoxAnswerer save(QMessageBox::Save);
        Click("cmdImportFile");
        ASSERT_EQ(save.seen.size(), 1u);
        EXPECT_EQ(save.seen[0].title, "Characters Replaced");
    }
    EXPECT_EQ(ShownPage(), "panelStep2");
    std::string expected;
    for (int line = 1; line <= 25; ++line)
        expected += "Line " + std::to_string(line) + ", Category: U+4E2D \xE4\xB8\xAD replaced by ?\r\n";
    EXPECT_EQ(ReadBytes(shop / "replaced.txt"), expected);

    Click("cmdBacktoOne");
    const std::filesystem::path unwritable = shop / "missing" / "replaced.txt";
    choice = QString::fromStdString(unwritable.string());
    MessageBoxAnswerer save(QMessageBox::Save);
    Click("cmdImportFile");
    // The error box comes second, after the report whose Save led to it.
    ASSERT_EQ(save.seen.size(), 2u);
    EXPECT_EQ(save.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(save.seen[1].text, QString::fromStdString("Unable to write to " + unwritable.string()));
    // The chooser first proposes nothing, then the path last written.
    EXPECT_EQ(offered, (std::vector<QString>{"", QString::fromStdString((shop / "replaced.txt").string())}));
    // A failed write does not stop the import from showing page 2.
    EXPECT_EQ(ShownPage(), "panelStep2");
}

}  // namespace
}  // namespace korvel::test
