// The operating system's file layer and the fault-injecting one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "dbase/file_layer.h"
#include "dbf_test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvel::dbase {
namespace {

using test::FaultFileLayer;
using test::ProcessStopped;
using test::ReadBytes;
using test::ScratchFolder;
using test::WriteBytes;

TEST(RealFiles, ReadWriteSizeTruncateAndErrorsNamingTheFile)
{
    ScratchFolder folder;
    FileLayer& files = RealFileLayer();
    auto file = files.Open(folder / "a.bin", OpenMode::CreateTruncate);
    // Writing at offset 10 into an empty file leaves ten zero bytes before "hello", so the size is
    // 15.
    file->WriteAt(10, "hello", 5);
    EXPECT_EQ(file->Size(), 15u);
    char buffer[32];
    // A 32-byte read from offset 8 returns only the 7 bytes left (15 − 8): two zeros, then
    // "hello".
    EXPECT_EQ(file->ReadAt(8, buffer, sizeof buffer), 7u);  // short at the end
    EXPECT_EQ(std::string(buffer, 7), std::string("\0\0hello", 7));
    // Truncating to 12 keeps the ten zeros and "he".
    file->Truncate(12);
    file->Sync();
    EXPECT_EQ(ReadBytes(folder / "a.bin"), std::string("\0\0\0\0\0\0\0\0\0\0he", 12));

    // The open of a missing file must throw, and its message must name the file; reaching FAIL
    // means no error was thrown.
    try {
        files.Open(folder / "missing.dbf", OpenMode::ReadOnly);
        FAIL();
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.dbf"), std::string::npos);
    }
    auto readOnly = files.Open(folder / "a.bin", OpenMode::ReadOnly);
    // An open made read-only refuses writes with an Error.
    EXPECT_THROW(readOnly->WriteAt(0, "x", 1), Error);
}

// A full disk says so and what to do, naming the file; a cause without
// advice of its own keeps the system's text.
TEST(RealFiles, ErrorsSayWhatToDoForAFullDisk)
{
    KORVEL_SKIP_REST_ON_WINDOWS("no /dev/full, and the system's own texts differ");
    ScratchFolder folder;
    FileLayer& files = RealFileLayer();
    struct Case {
        std::function<void()> action;
        std::string message;
    };
    // Writing to /dev/full fails for lack of space, which gets the engine's own advice. The
    // missing file has no advice of its own, so the system's text follows the file name.
    const Case cases[] = {
        {[&] { files.Open("/dev/full", OpenMode::ReadWrite)->WriteAt(0, "x", 1); },
         "Cannot write to /dev/full: the disk is full; make room on it and try again"},
        {[&] { files.Open(folder / "missing.dbf", OpenMode::ReadOnly); },
         "Cannot open file " + (folder / "missing.dbf").string() + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            c.action();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

#ifdef _WIN32
// Another program that holds a file without sharing it is named with what to
// do, as on POSIX.
TEST(RealFiles, ErrorsSayWhatToDoForAFileInUse)
{
    ScratchFolder folder;
    WriteBytes(folder / "held.dbf", "x");
    // Share mode 0 holds the file so that no other open can share it until the handle is closed.
    const HANDLE held = CreateFileW((folder / "held.dbf").wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        RealFileLayer().Open(folder / "held.dbf", OpenMode::ReadWrite);
        ADD_FAILURE() << "no error for a file in use";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + (folder / "held.dbf").string() +
                                                 ": it is in use by another program; close it there and try again");
    }
    CloseHandle(held);
}
#endif

TEST(RealFiles, ExclusiveLocksExcludeOtherOpensEvenInOneProcess)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.dbf", "x");
    auto first = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadWrite);
    auto second = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadWrite);
    // An exclusive lock on one open blocks both exclusive and shared locks from a second open of
    // the same file. After Unlock, the second gets its shared lock.
    EXPECT_TRUE(first->TryLock(true));
    EXPECT_FALSE(second->TryLock(true));
    EXPECT_FALSE(second->TryLock(false));
    first->Unlock();
    EXPECT_TRUE(second->TryLock(false));
    // Resetting closes the first open while the second still holds its lock.
    first.reset();
}

TEST(RealFiles, FolderListingAndLookupIgnoringCase)
{
    ScratchFolder folder;
    WriteBytes(folder / "Korvtbl.Dbf", "");
    WriteBytes(folder / "KORVTBL.MDX", "");
    FileLayer& files = RealFileLayer();
    // The result carries the spelling found on disk; a name with no match gives nullopt.
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "korvtbl.dbf"), folder / "Korvtbl.Dbf");
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "Korvtbl.Mdx"), folder / "KORVTBL.MDX");
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "Korvtbl.Dbt"), std::nullopt);

    // A rename replaces what has the new name.
    WriteBytes(folder / "new.tmp", "new");
    WriteBytes(folder / "old.tmp", "old");
    // Rename replaces an existing target, so old.tmp now holds "new".
    files.Rename(folder / "new.tmp", folder / "old.tmp");
    EXPECT_EQ(ReadBytes(folder / "old.tmp"), "new");
    files.Remove(folder / "old.tmp");
    files.SyncFolder(folder.Path());
    EXPECT_FALSE(files.Exists(folder / "old.tmp"));
    EXPECT_FALSE(files.Exists(folder / "new.tmp"));
    // Only the two table files remain after the remove.
    EXPECT_EQ(files.ListFolder(folder.Path()).size(), 2u);

    KORVEL_SKIP_REST_ON_WINDOWS("the file system ignores letter case");
    WriteBytes(folder / "korvtbl.dbf", "");
    // With both spellings present, the exact name is chosen over the case-insensitive match.
    EXPECT_EQ(FindFileIgnoringCase(files, folder.Path(), "korvtbl.dbf"), folder / "korvtbl.dbf");  // exact wins
    EXPECT_EQ(files.ListFolder(folder.Path()).size(), 3u);
}

// Another engine reads and writes the files while we hold them open and
// locked: the opens share the file, and the locks lie where nobody reads.
TEST(RealFiles, LockedFilesStayOpenToOtherOpensForReadingAndWriting)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.dbf", std::string(4096, 'a'));
    FileLayer& files = RealFileLayer();
    auto ours = files.Open(folder / "t.dbf", OpenMode::ReadWrite);
    // Both the whole-file lock and the contents lock are held exclusive by our open. The other
    // open can still read all 4096 bytes and write, and our open sees its write at 4090.
    ASSERT_TRUE(ours->TryLock(true));
    ASSERT_TRUE(ours->TryLockContents(true));
    auto theirs = files.Open(folder / "t.dbf", OpenMode::ReadWrite);
    char bytes[4096];
    EXPECT_EQ(theirs->ReadAt(0, bytes, sizeof bytes), sizeof bytes);
    theirs->WriteAt(4090, "bcdefg", 6);
    EXPECT_EQ(ours->ReadAt(4090, bytes, 6), 6u);
    EXPECT_EQ(std::string(bytes, 6), "bcdefg");
    // A shared contents lock is refused while ours is exclusive, and granted once ours is
    // released.
    EXPECT_FALSE(theirs->TryLockContents(false));
    ours->UnlockContents();
    EXPECT_TRUE(theirs->TryLockContents(false));
}

// A shared lock taken again as exclusive (and back) by the same open, as one
// open that reads and then writes does.
TEST(RealFiles, OneOpenTurnsItsSharedLockExclusiveAndBack)
{
    ScratchFolder folder;
    WriteBytes(folder / "t.dbf", "x");
    auto first = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadWrite);
    auto second = RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadOnly);
    ASSERT_TRUE(first->TryLock(false));
    // The same open turns its shared lock exclusive while no other open holds a lock.
    ASSERT_TRUE(first->TryLock(true));
    EXPECT_FALSE(second->TryLock(false));
    // It turns the lock back to shared, which lets the second open share it.
    ASSERT_TRUE(first->TryLock(false));
    EXPECT_TRUE(second->TryLock(false));
    EXPECT_FALSE(first->TryLock(true));  // another reader is there
    second->Unlock();
    // With the other reader gone, the upgrade succeeds again.
    EXPECT_TRUE(first->TryLock(true));
}

// A program folder whose name holds letters beyond ASCII ("é", "€", as UTF-8).
TEST(RealFiles, FoldersAndFilesNamedBeyondAscii)
{
    ScratchFolder outer;
    const std::filesystem::path folder = outer.Path() / std::filesystem::path(u8"Programm é€");
    FileLayer& files = RealFileLayer();
    // CreateFolder returns true when it made the folder and false when it already exists.
    ASSERT_TRUE(files.CreateFolder(folder));
    EXPECT_FALSE(files.CreateFolder(folder));
    EXPECT_EQ(files.KindOf(folder), PathKind::Folder);
    auto file = files.Open(folder / "Korvtbl.Dbf", OpenMode::CreateTruncate);
    file->WriteAt(0, "abc", 3);
    file.reset();
    EXPECT_EQ(files.KindOf(folder / "Korvtbl.Dbf"), PathKind::File);
    EXPECT_EQ(FindFileIgnoringCase(files, folder, "KORVTBL.DBF"), folder / "Korvtbl.Dbf");
    const std::vector<std::string> names = files.ListFolder(outer.Path());
    ASSERT_EQ(names.size(), 1u);
    // The listing returns the name as its UTF-8 bytes.
    EXPECT_EQ(names[0], "Programm \xC3\xA9\xE2\x82\xAC");
    // RemoveEmptyFolder returns false while the folder holds a file, and true once it is empty.
    EXPECT_FALSE(files.RemoveEmptyFolder(folder));
    files.Remove(folder / "Korvtbl.Dbf");
    EXPECT_TRUE(files.RemoveEmptyFolder(folder));
    EXPECT_EQ(files.KindOf(folder), PathKind::Missing);
}

TEST(RealFiles, ModificationTimeMovesOnWithWritesAndCanBeSetBack)
{
    ScratchFolder folder;
    auto file = RealFileLayer().Open(folder / "t.dbf", OpenMode::CreateTruncate);
    file->WriteAt(0, "a", 1);
    const std::int64_t written = file->ModificationTime();
    // Times are in nanoseconds. Rounding down to whole seconds before going back 3600 s means the
    // value set has no sub-second part, and the test expects it back exactly.
    const std::int64_t earlier = (written / 1'000'000'000 - 3600) * 1'000'000'000;  // an hour before, whole seconds
    file->SetModificationTime(earlier);
    EXPECT_EQ(file->ModificationTime(), earlier);
    file.reset();
    // A fresh open after the close must see the time that was set back.
    EXPECT_EQ(RealFileLayer().Open(folder / "t.dbf", OpenMode::ReadOnly)->ModificationTime(), earlier);
}

TEST(FaultFiles, FailAtMakesOneCallFail)
{
    ScratchFolder folder;
    FaultFileLayer faults(RealFileLayer());
    // The fault layer counts every call, Open included, so this open is call 1.
    auto file = faults.Open(folder / "f", OpenMode::CreateTruncate);  // call 1
    faults.FailAt(3);
    file->WriteAt(0, "ab", 2);                                        // call 2
    EXPECT_THROW(file->WriteAt(2, "cd", 2), Error);                   // call 3 fails
    file->WriteAt(4, "ef", 2);                                        // call 4 works again
    EXPECT_EQ(faults.Calls(), 4u);
    EXPECT_FALSE(faults.Stopped());
    // The failed write at offset 2 left nothing, so bytes 2 and 3 stay zero between "ab" and "ef".
    EXPECT_EQ(ReadBytes(folder / "f"), std::string("ab\0\0ef", 6));
}

TEST(FaultFiles, StopAtRefusesThatCallAndEveryLaterOne)
{
    for (bool tear : {false, true}) {
        ScratchFolder folder;
        FaultFileLayer faults(RealFileLayer());
        auto file = faults.Open(folder / "f", OpenMode::CreateTruncate);
        // From call 2 on, that call and every later one throw ProcessStopped. With tear set, the
        // stopped write lands only in part.
        faults.StopAt(2, tear);
        EXPECT_THROW(file->WriteAt(0, "abcd", 4), ProcessStopped);
        EXPECT_TRUE(faults.Stopped());
        EXPECT_THROW(file->Size(), ProcessStopped);
        EXPECT_THROW(faults.Exists(folder / "f"), ProcessStopped);
        EXPECT_THROW(faults.Open(folder / "g", OpenMode::CreateTruncate), ProcessStopped);
        // A torn stop leaves "ab" of "abcd" on disk; without tearing, nothing lands.
        EXPECT_EQ(ReadBytes(folder / "f"), tear ? "ab" : "");
        // The refused Open never created g.
        EXPECT_FALSE(std::filesystem::exists(folder / "g"));
    }
}

}  // namespace
}  // namespace korvel::dbase
