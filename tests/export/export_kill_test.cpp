// The export killed in a child process at many points of its run, the merge
// and its commit included: the next open finds the price list as it was or
// fully merged, every tag true, and the next export works. The child is a
// fork() killed by SIGKILL on POSIX systems, and this test program started
// again and ended by TerminateProcess on Windows.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <sstream>

#include "dbase/table_check.h"
#include "tests/support/fault_file_layer.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

#ifdef _WIN32
constexpr UINT kKilledExitCode = 137;

[[noreturn]] void KillThisProcess()
{
    TerminateProcess(GetCurrentProcess(), kKilledExitCode);
    std::abort();
}
#else
[[noreturn]] void KillThisProcess()
{
    std::raise(SIGKILL);
    std::abort();
}
#endif

// Passes every call through to the disk and kills its own process at call `killAt`.
class KillingFileLayer final : public dbase::FileLayer {
public:
    explicit KillingFileLayer(std::uint64_t killAt) : killAt_(killAt) {}

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override
    {
        Count();
        return std::make_unique<KillingFile>(*this, base_.Open(path, mode));
    }
    bool Exists(const std::filesystem::path& path) override { return Count(), base_.Exists(path); }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Count();
        base_.Rename(from, to);
    }
    void Remove(const std::filesystem::path& path) override
    {
        Count();
        base_.Remove(path);
    }
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        return Count(), base_.ListFolder(folder);
    }
    dbase::PathKind KindOf(const std::filesystem::path& path) override { return Count(), base_.KindOf(path); }
    bool CreateFolder(const std::filesystem::path& folder) override { return Count(), base_.CreateFolder(folder); }
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        return Count(), base_.RemoveEmptyFolder(folder);
    }
    void SyncFolder(const std::filesystem::path& folder) override
    {
        Count();
        base_.SyncFolder(folder);
    }

private:
    class KillingFile final : public dbase::File {
    public:
        KillingFile(KillingFileLayer& layer, std::unique_ptr<dbase::File> file) : layer_(layer), file_(std::move(file)) {}
        std::uint64_t Size() override { return layer_.Count(), file_->Size(); }
        std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
        {
            return layer_.Count(), file_->ReadAt(offset, data, size);
        }
        void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
        {
            layer_.Count();
            file_->WriteAt(offset, data, size);
        }
        void Truncate(std::uint64_t size) override
        {
            layer_.Count();
            file_->Truncate(size);
        }
        void Sync() override
        {
            layer_.Count();
            file_->Sync();
        }
        std::int64_t ModificationTime() override { return layer_.Count(), file_->ModificationTime(); }
        void SetModificationTime(std::int64_t time) override
        {
            layer_.Count();
            file_->SetModificationTime(time);
        }
        bool TryLock(bool exclusive) override { return layer_.Count(), file_->TryLock(exclusive); }
        void Unlock() override
        {
            layer_.Count();
            file_->Unlock();
        }

    private:
        KillingFileLayer& layer_;
        std::unique_ptr<dbase::File> file_;
    };

    void Count()
    {
        if (++calls_ == killAt_)
            KillThisProcess();
    }

    dbase::FileLayer& base_ = dbase::RealFileLayer();
    std::uint64_t killAt_;
    std::uint64_t calls_ = 0;
};

// The price list's own files after an open has undone what a crash left: the
// import table of a killed export may stay, and is replaced by the next one.
std::map<std::string, std::string> PriceListAfterRecovery(const Shop& shop)
{
    dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, kCodeTag, dbase::Access::ReadOnly)
        ->Close();
    std::map<std::string, std::string> files = shop.Files();
    std::erase_if(files, [](const auto& file) { return file.first.rfind("KVT.", 0) == 0; });
    return files;
}

std::vector<Product> SeededProducts()
{
    std::vector<Product> seeded;
    for (int i = 0; i < 60; ++i)
        seeded.push_back(MakeProduct("S" + std::to_string(i)));
    return seeded;
}

StagingGrid ImportedGrid()
{
    std::vector<Product> imported;
    for (int i = 40; i < 90; ++i) {
        Product product = MakeProduct("S" + std::to_string(i));
        product[FieldIndex(Field::BuyPrice)] = "77.70";
        product[FieldIndex(Field::LongDescription)] = "imported " + std::string(static_cast<std::size_t>(i * 10), 'm');
        imported.push_back(product);
    }
    return MakeGrid(imported);
}

#ifdef _WIN32
// The child: this program started again with this test alone, the shop and the
// call to die at in its environment.
TEST(ExportKilled, DISABLED_ChildRunsTheExportUntilItDies)
{
    const wchar_t* shop = _wgetenv(L"KORVEL_KILLED_EXPORT_SHOP");
    const wchar_t* point = _wgetenv(L"KORVEL_KILLED_EXPORT_AT");
    if (shop == nullptr || point == nullptr)
        GTEST_SKIP() << "run by ExportKilled.PriceListIsAsBeforeOrFullyMergedAndTheNextExportWorks";
    KillingFileLayer layer(std::wcstoull(point, nullptr, 10));
    ExportRequest request;
    request.programFolder = shop;
    try {
        ExportToPriceList(ImportedGrid(), request, layer);
    } catch (...) {
        std::_Exit(3);
    }
    std::_Exit(0);
}

// Runs the export into `shop` in a child process that dies at file call
// `point`; true when it died there.
bool ExportKilledInChild(const Shop& shop, std::uint64_t point)
{
    wchar_t self[MAX_PATH];
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == MAX_PATH)
        return false;
    SetEnvironmentVariableW(L"KORVEL_KILLED_EXPORT_SHOP", shop.Root().wstring().c_str());
    SetEnvironmentVariableW(L"KORVEL_KILLED_EXPORT_AT", std::to_wstring(point).c_str());
    std::wstring command = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_filter=ExportKilled.DISABLED_ChildRunsTheExportUntilItDies";
    // The child's test report would only repeat the parent's.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                   0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = nul;
    startup.hStdError = nul;
    PROCESS_INFORMATION child{};
    const bool started =
        CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(L"KORVEL_KILLED_EXPORT_SHOP", nullptr);
    SetEnvironmentVariableW(L"KORVEL_KILLED_EXPORT_AT", nullptr);
    CloseHandle(nul);
    if (!started)
        return false;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code == kKilledExitCode;
}

// The table checked as `kvtable check` does; no commands run in this build.
std::string TableFault(const Shop& shop)
{
    std::ostringstream checked;
    return dbase::CheckTable(dbase::RealFileLayer(), shop.Folder(0), "Korvtbl.Dbf", checked).value_or("");
}
#else
bool ExportKilledInChild(const Shop& shop, std::uint64_t point)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        KillingFileLayer layer(point);
        try {
            ExportToPriceList(ImportedGrid(), shop.Request(), layer);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// What `kvtable check` finds in the table, or empty.
std::string TableFault(const Shop& shop)
{
    const auto check = test::RunCommand(std::string(KORVEL_BINARY_DIR) + "/tools/kvtable/kvtable check " +
                                        test::Quote(shop.Folder(0) / "Korvtbl.Dbf"));
    return check.status == 0 ? "" : check.output;
}
#endif

TEST(ExportKilled, PriceListIsAsBeforeOrFullyMergedAndTheNextExportWorks)
{
    const std::vector<Product> seeded = SeededProducts();
    const StagingGrid grid = ImportedGrid();

    std::map<std::string, std::string> before;
    std::map<std::string, std::string> merged;
    std::uint64_t calls = 0;
    {
        Shop shop;
        shop.Seed(seeded);
        before = shop.Files();
        test::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(grid, shop.Request(), counting);
        calls = counting.Calls();
        merged = shop.Files();
    }
    ASSERT_NE(before, merged);

    // Points through the second half of the run (the fill, the query, the merge)
    // and every one of its last calls (the commit and the clean-up).
    std::vector<std::uint64_t> points;
    for (std::uint64_t call = calls / 2; call + 40 < calls; call += (calls / 2) / 40 + 1)
        points.push_back(call);
    for (std::uint64_t call = calls - 40; call <= calls; ++call)
        points.push_back(call);

    ASSERT_GE(points.size(), 50u) << calls;
    for (std::uint64_t point : points) {
        SCOPED_TRACE(point);
        Shop shop;
        shop.Seed(seeded);
        ASSERT_TRUE(ExportKilledInChild(shop, point));

        const auto recovered = PriceListAfterRecovery(shop);
        EXPECT_TRUE(recovered == before || recovered == merged);
        EXPECT_EQ(TableFault(shop), "");

        ExportToPriceList(grid, shop.Request());
        EXPECT_EQ(shop.Files(), merged);
    }
}

}  // namespace
}  // namespace korvel
