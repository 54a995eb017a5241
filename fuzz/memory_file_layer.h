#pragma once

// A file layer that keeps every file in memory, so that a fuzz target can hand
// the engine thousands of inputs a second without touching the disk. Locks
// always succeed; syncs do nothing.

#include <map>
#include <memory>
#include <string>

#include "dbase/file_layer.h"

namespace korvel::fuzz {

class MemoryFileLayer : public dbase::FileLayer {
public:
    void Put(const std::filesystem::path& path, std::string content);
    std::string Get(const std::filesystem::path& path) const;  // empty when missing

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override;
    bool Exists(const std::filesystem::path& path) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Remove(const std::filesystem::path& path) override;
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override;
    void SyncFolder(const std::filesystem::path& folder) override;

private:
    std::map<std::filesystem::path, std::shared_ptr<std::string>> files_;
};

}  // namespace korvel::fuzz
