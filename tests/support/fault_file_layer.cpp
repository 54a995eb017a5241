/*
 * Wraps a dbase::FileLayer and every File it opens, so that each counted call first goes through
 * one shared State. State numbers the call and decides whether it proceeds, fails once, or stops
 * the simulated process. The layer and its files hold State through a shared_ptr, so files keep
 * counting after the layer is gone. A test sets FailAt or StopAt before running the code under
 * test, then reads Calls and Stopped. TryLockContents, UnlockContents and RealPath pass straight
 * to the base without being counted.
 */
#include "tests/support/fault_file_layer.h"

#include <string>

namespace korvel::test {

ProcessStopped::ProcessStopped(std::uint64_t call)
    : Error("Process stopped by fault injection at file call " + std::to_string(call))
{
}

// calls starts at 0 and is raised before any comparison, so the first counted call is number 1 and
// a failAt or stopAt of 0 never matches.
struct FaultFileLayer::State {
    std::uint64_t calls = 0;
    std::uint64_t failAt = 0;
    std::uint64_t stopAt = 0;
    bool tearWrite = false;
    bool stopped = false;

    enum class Verdict { Go, Tear };

    // Counts one call and decides its fate; throws for a failing or stopped call.
    Verdict Count(bool isWrite)
    {
        // Once stopped, a call throws before the counter moves. For example, after StopAt(5) the
        // fifth call and every later one throw ProcessStopped(5), and Calls() stays 5.
        if (stopped)
            throw ProcessStopped(calls);
        ++calls;
        // failAt is checked first. When failAt equals stopAt, that call fails with a plain Error
        // and the process never stops. The fault fires once, because calls only grows.
        if (calls == failAt)
            throw Error("Injected failure at file call " + std::to_string(calls));
        if (calls == stopAt) {
            stopped = true;
            // stopped is already set here, so after the torn write every later call throws.
            if (isWrite && tearWrite)
                return Verdict::Tear;
            throw ProcessStopped(calls);
        }
        return Verdict::Go;
    }
};

namespace {

class FaultFile final : public dbase::File {
public:
    FaultFile(std::unique_ptr<dbase::File> base, std::shared_ptr<FaultFileLayer::State> state)
        : base_(std::move(base)), state_(std::move(state))
    {
    }

    std::uint64_t Size() override
    {
        state_->Count(false);
        return base_->Size();
    }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        state_->Count(false);
        return base_->ReadAt(offset, data, size);
    }
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        if (state_->Count(true) == FaultFileLayer::State::Verdict::Tear) {
            // Half rounds down: a 7-byte write puts 3 bytes down, and a 1-byte write puts none
            // before the stop.
            base_->WriteAt(offset, data, size / 2);
            throw ProcessStopped(state_->calls);
        }
        base_->WriteAt(offset, data, size);
    }
    void Truncate(std::uint64_t size) override
    {
        state_->Count(false);
        base_->Truncate(size);
    }
    void Sync() override
    {
        state_->Count(false);
        base_->Sync();
    }
    std::int64_t ModificationTime() override
    {
        state_->Count(false);
        return base_->ModificationTime();
    }
    void SetModificationTime(std::int64_t time) override
    {
        state_->Count(false);
        base_->SetModificationTime(time);
    }
    bool TryLock(bool exclusive) override
    {
        state_->Count(false);
        return base_->TryLock(exclusive);
    }
    void Unlock() override
    {
        state_->Count(false);
        base_->Unlock();
    }
    // Not counted, so these calls still reach the base after a stop.
    bool TryLockContents(bool exclusive) override { return base_->TryLockContents(exclusive); }
    void UnlockContents() override { base_->UnlockContents(); }

private:
    std::unique_ptr<dbase::File> base_;
    std::shared_ptr<FaultFileLayer::State> state_;
};

}  // namespace

// Holds only a reference to base, which must outlive this layer and the files it opened.
FaultFileLayer::FaultFileLayer(dbase::FileLayer& base) : base_(base), state_(std::make_shared<State>()) {}

void FaultFileLayer::FailAt(std::uint64_t call) { state_->failAt = call; }

void FaultFileLayer::StopAt(std::uint64_t call, bool tearWrite)
{
    state_->stopAt = call;
    state_->tearWrite = tearWrite;
}

std::uint64_t FaultFileLayer::Calls() const { return state_->calls; }

bool FaultFileLayer::Stopped() const { return state_->stopped; }

std::unique_ptr<dbase::File> FaultFileLayer::Open(const std::filesystem::path& path, dbase::OpenMode mode)
{
    // Counting comes before the base Open, so a failed or stopped Open leaves the base untouched.
    state_->Count(false);
    return std::make_unique<FaultFile>(base_.Open(path, mode), state_);
}

bool FaultFileLayer::Exists(const std::filesystem::path& path)
{
    state_->Count(false);
    return base_.Exists(path);
}

void FaultFileLayer::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    state_->Count(false);
    base_.Rename(from, to);
}

void FaultFileLayer::Remove(const std::filesystem::path& path)
{
    state_->Count(false);
    base_.Remove(path);
}

std::vector<std::string> FaultFileLayer::ListFolder(const std::filesystem::path& folder)
{
    state_->Count(false);
    return base_.ListFolder(folder);
}

dbase::PathKind FaultFileLayer::KindOf(const std::filesystem::path& path)
{
    state_->Count(false);
    return base_.KindOf(path);
}

bool FaultFileLayer::CreateFolder(const std::filesystem::path& folder)
{
    state_->Count(false);
    return base_.CreateFolder(folder);
}

bool FaultFileLayer::RemoveEmptyFolder(const std::filesystem::path& folder)
{
    state_->Count(false);
    return base_.RemoveEmptyFolder(folder);
}

void FaultFileLayer::SyncFolder(const std::filesystem::path& folder)
{
    state_->Count(false);
    base_.SyncFolder(folder);
}

}  // namespace korvel::test
