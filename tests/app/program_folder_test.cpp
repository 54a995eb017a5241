// The wizard's program folder at start-up: --folder, the executable's folder,
// or, installed in the system's folder of programs, the folder the user chose once.

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <optional>

#include "app/program_folder.h"
#include "tests/support/test_support.h"

namespace korvel::test {
namespace {

using app::ChooseProgramFolder;
using app::IsInstalledLayout;
using app::ProgramFolderSources;

// Builds the QString form of a path the way Sources and Shop do, so chosen folders compare equal
// to Shop(...).
QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// A user's configuration folder, an executable's folder and two shops.
class ProgramFolderTest : public testing::Test {
protected:
    // Only bin and the two shops are created; the config folder is not, so RememberedFile existing
    // shows that something was saved.
    ProgramFolderTest()
    {
        std::filesystem::create_directories(scratch_ / "bin");
        std::filesystem::create_directories(scratch_ / "shop");
        std::filesystem::create_directories(scratch_ / "other shop");
    }

    // Only `installed` and `argument` vary; the executable folder is always bin and the remembered
    // file always sits under config.
    ProgramFolderSources Sources(bool installed, std::optional<QString> argument = std::nullopt) const
    {
        ProgramFolderSources sources;
        sources.argument = std::move(argument);
        sources.executableFolder = Q(scratch_ / "bin");
        sources.installed = installed;
        sources.rememberedFile = Q(RememberedFile());
        return sources;
    }

    std::filesystem::path RememberedFile() const { return scratch_ / "config" / "korvel-importer.conf"; }
    QString Shop(const char* name) const { return Q(scratch_ / name); }

    // Chooses with a user who answers `answer`, counting the questions.
    QString Choose(const ProgramFolderSources& sources, const QString& answer)
    {
        // ChooseProgramFolder calls this lambda only when it must ask, so questions_ counts the
        // questions; an empty `answer` acts as a cancelled question.
        return ChooseProgramFolder(sources, [&] {
            ++questions_;
            return answer;
        });
    }

    ScratchFolder scratch_;
    // Cases in a loop share one fixture, so they reset this counter themselves.
    int questions_ = 0;
};

TEST_F(ProgramFolderTest, OutsideTheInstalledLayoutTheExecutablesFolderOrTheArgumentIsTakenWithoutAsking)
{
    struct Case {
        const char* what;
        bool installed;
        std::optional<QString> argument;
        const char* expected;  // a folder under the scratch folder
    };
    // Each case would answer "other shop" if asked; every case expects its own folder and no
    // question, so the answer is never used.
    const Case cases[] = {
        {"build folder, no argument", false, std::nullopt, "bin"},
        {"build folder, --folder", false, Shop("shop"), "shop"},
        {"installed, --folder", true, Shop("shop"), "shop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        questions_ = 0;
        EXPECT_EQ(Choose(Sources(c.installed, c.argument), Shop("other shop")), Shop(c.expected));
        EXPECT_EQ(questions_, 0);
        // Neither the executable's folder nor --folder is written to the remembered file.
        EXPECT_FALSE(std::filesystem::exists(RememberedFile()));
    }
}

TEST_F(ProgramFolderTest, InstalledItAsksOnceAndRemembersTheAnswer)
{
    EXPECT_EQ(Choose(Sources(true), Shop("shop")), Shop("shop"));
    EXPECT_EQ(questions_, 1);
    EXPECT_TRUE(std::filesystem::exists(RememberedFile()));

    // The second call returns the remembered "shop", not this answer, and asks nothing.
    EXPECT_EQ(Choose(Sources(true), Shop("other shop")), Shop("shop"));
    EXPECT_EQ(questions_, 1);
}

TEST_F(ProgramFolderTest, TheArgumentWinsOverTheRememberedFolderAndIsNotRemembered)
{
    Choose(Sources(true), Shop("shop"));
    // With --folder, an empty answer would cancel, yet "other shop" comes back, so no question was
    // needed; the next call still returns "shop", so the argument was not remembered.
    EXPECT_EQ(Choose(Sources(true, Shop("other shop")), QString()), Shop("other shop"));
    EXPECT_EQ(Choose(Sources(true), QString()), Shop("shop"));
    EXPECT_EQ(questions_, 1);
}

TEST_F(ProgramFolderTest, ACancelledQuestionRemembersNothingAndIsAskedAgain)
{
    // Cancelling returns an empty folder and writes no file, so the next call asks again.
    EXPECT_EQ(Choose(Sources(true), QString()), QString());
    EXPECT_FALSE(std::filesystem::exists(RememberedFile()));
    EXPECT_EQ(Choose(Sources(true), Shop("shop")), Shop("shop"));
    EXPECT_EQ(questions_, 2);
}

TEST_F(ProgramFolderTest, ARememberedFolderThatIsGoneIsAskedForAgain)
{
    Choose(Sources(true), Shop("shop"));
    // Once the remembered folder is gone, the next call asks; its answer replaces the old one and
    // is used without asking on the call after.
    std::filesystem::remove(scratch_ / "shop");
    EXPECT_EQ(Choose(Sources(true), Shop("other shop")), Shop("other shop"));
    EXPECT_EQ(questions_, 2);
    EXPECT_EQ(Choose(Sources(true), QString()), Shop("other shop"));
    EXPECT_EQ(questions_, 2);
}

TEST_F(ProgramFolderTest, AChosenFolderWithoutASettingsFileIsKept)
{
    // A missing KVWIZARD.Cfg means the defaults, not a wrong folder.
    ASSERT_FALSE(std::filesystem::exists(scratch_ / "shop" / "KVWIZARD.Cfg"));
    Choose(Sources(true), Shop("shop"));
    EXPECT_EQ(Choose(Sources(true), QString()), Shop("shop"));
    EXPECT_EQ(questions_, 1);
}

// The cases expect a link to a listed folder and a trailing separator to count, a parent of a
// listed folder not to, and a missing folder never to, even when it is itself listed.
TEST(InstalledLayoutTest, OnlyTheInstalledFoldersOfProgramsAreTheInstalledLayout)
{
    ScratchFolder scratch;
    for (const char* folder : {"usr/bin", "usr/local/bin", "build/app"})
        std::filesystem::create_directories(scratch / folder);
    std::filesystem::create_directory_symlink(scratch / "usr/bin", scratch / "bin");
    const QStringList installed = {Q(scratch / "usr/local/bin"), Q(scratch / "usr/bin")};
    struct Case {
        const char* executableFolder;
        bool installed;
    };
    for (const Case& c : {Case{"usr/bin", true}, Case{"bin", true}, Case{"usr/bin/", true},
                          Case{"usr/local/bin", true}, Case{"build/app", false}, Case{"usr", false},
                          Case{"missing", false}}) {
        SCOPED_TRACE(c.executableFolder);
        EXPECT_EQ(IsInstalledLayout(Q(scratch / c.executableFolder), installed), c.installed);
    }
    EXPECT_FALSE(IsInstalledLayout(Q(scratch / "missing"), {Q(scratch / "missing")}));
}

}  // namespace
}  // namespace korvel::test
