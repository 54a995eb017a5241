#pragma once

// A file layer for a dry run: it reads what is on disk and keeps every change
// apart from it, so the export's own steps can run to their end and say what
// they would do while no file on disk changes. Each file opened, renamed or
// created gets its ScratchBytes (scratch_file.h), which keep the bytes written
// inside the disk file in memory and those past its end in a spill file in
// `spillFolder`, deleted as soon as it is made; a removal hides the disk's
// file; folders are made and removed in memory. Locks always succeed; syncs do
// nothing.
//
// Ownership: the layer does not own `base`, which must outlive it and every file
// it opened, nor `stop`. Not thread-safe, but another thread may set `*stop`:
// from then on every open, read and write throws Error(kDryRunStoppedMessage),
// so a dry run nobody waits for any more ends at its next file access.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbase/file_layer.h"
#include "export/scratch_file.h"

namespace korvel {

class ScratchFileLayer final : public dbase::FileLayer {
public:
    explicit ScratchFileLayer(dbase::FileLayer& base, const std::atomic<bool>* stop = nullptr,
                              std::filesystem::path spillFolder = std::filesystem::temp_directory_path());

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override;
    bool Exists(const std::filesystem::path& path) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Remove(const std::filesystem::path& path) override;
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override;
    dbase::PathKind KindOf(const std::filesystem::path& path) override;
    bool CreateFolder(const std::filesystem::path& folder) override;
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override;
    void SyncFolder(const std::filesystem::path& folder) override;

private:
    // The file's bytes, over the disk's file the first time; null when neither holds it.
    std::shared_ptr<ScratchBytes> Find(const std::filesystem::path& path);
    std::unique_ptr<dbase::File> MakeSpill();

    dbase::FileLayer& base_;
    const std::atomic<bool>* stop_;
    std::filesystem::path spillFolder_;
    std::map<std::filesystem::path, std::shared_ptr<ScratchBytes>> files_;  // every file opened, renamed or created
    std::set<std::filesystem::path> hidden_;  // disk files removed or renamed away
    std::set<std::filesystem::path> folders_;  // folders made
};

}  // namespace korvel
