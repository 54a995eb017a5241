#pragma once

// A file layer for tests that wraps another one and counts every call made
// through it or through the files it opened (Open, Exists, Rename, Remove,
// ListFolder, KindOf, CreateFolder, RemoveEmptyFolder, SyncFolder, Size,
// ReadAt, WriteAt, Truncate, Sync, ModificationTime, SetModificationTime,
// TryLock, Unlock). It can make the n-th call fail once (FailAt), or "stop the process"
// there (StopAt): that call and every later one throw ProcessStopped and touch
// nothing, so the files are left exactly as a crash at that point would leave
// them. StopAt with a torn write lets the stopping call, when it is a WriteAt,
// put the first half of its bytes down before it stops.
//
// Ownership: the layer does not own `base`; files it opened stay valid after
// the layer is gone and share its counter. Not thread-safe.

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "dbase/file_layer.h"

namespace korvel::test {

// Thrown by every call from the stopping one on.
class ProcessStopped : public Error {
public:
    explicit ProcessStopped(std::uint64_t call);
};

class FaultFileLayer final : public dbase::FileLayer {
public:
    explicit FaultFileLayer(dbase::FileLayer& base);

    // Call numbers count from 1; 0 switches the fault off.
    void FailAt(std::uint64_t call);
    void StopAt(std::uint64_t call, bool tearWrite = false);

    std::uint64_t Calls() const;  // calls made so far
    bool Stopped() const;

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override;
    bool Exists(const std::filesystem::path& path) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Remove(const std::filesystem::path& path) override;
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override;
    dbase::PathKind KindOf(const std::filesystem::path& path) override;
    bool CreateFolder(const std::filesystem::path& folder) override;
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override;
    void SyncFolder(const std::filesystem::path& folder) override;
    std::filesystem::path RealPath(const std::filesystem::path& path) override { return base_.RealPath(path); }

    struct State;

private:
    dbase::FileLayer& base_;
    std::shared_ptr<State> state_;
};

}  // namespace korvel::test
