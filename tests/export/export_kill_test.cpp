// The export killed with SIGKILL in a child process at many points of its run,
// the merge and its commit included: the next open finds the price list as it
// was or fully merged, every tag true, and the next export works.

#include <gtest/gtest.h>

// A child process by fork() and SIGKILL: POSIX systems only. On Windows the
// crash simulation of the engine's tests (a stop at every file call) stands
// for it.
#ifndef _WIN32

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/fault_file_layer.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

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
            std::raise(SIGKILL);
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

TEST(ExportKilled, PriceListIsAsBeforeOrFullyMergedAndTheNextExportWorks)
{
    std::vector<Product> seeded;
    for (int i = 0; i < 60; ++i)
        seeded.push_back(MakeProduct("S" + std::to_string(i)));
    std::vector<Product> imported;
    for (int i = 40; i < 90; ++i) {
        Product product = MakeProduct("S" + std::to_string(i));
        product[FieldIndex(Field::BuyPrice)] = "77.70";
        product[FieldIndex(Field::LongDescription)] = "imported " + std::string(static_cast<std::size_t>(i * 10), 'm');
        imported.push_back(product);
    }
    const StagingGrid grid = MakeGrid(imported);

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
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KillingFileLayer layer(point);
            try {
                ExportToPriceList(grid, shop.Request(), layer);
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const auto recovered = PriceListAfterRecovery(shop);
        EXPECT_TRUE(recovered == before || recovered == merged);
        const auto check = test::RunCommand(std::string(KORVEL_BINARY_DIR) + "/tools/kvtable/kvtable check " +
                                                      test::Quote(shop.Folder(0) / "Korvtbl.Dbf"));
        EXPECT_EQ(check.status, 0) << check.output;

        ExportToPriceList(grid, shop.Request());
        EXPECT_EQ(shop.Files(), merged);
    }
}

}  // namespace
}  // namespace korvel

#endif  // _WIN32
