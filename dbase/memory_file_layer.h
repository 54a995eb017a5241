#pragma once

// A file layer that keeps every file in memory: the export's import table
// lives here, and tests and fuzz targets use it to inspect or damage the exact
// bytes the engine writes without touching the disk. Locks always succeed;
// syncs do nothing; every write moves a file's modification time on. A file
// may not grow past a limit (64 MiB unless the owner says otherwise), so a
// damaged header that asks for a write far away cannot exhaust memory.
// Folders exist where a file lies in them or CreateFolder() made them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbase/file_layer.h"

namespace korvel::dbase {

class MemoryFileLayer : public FileLayer {
public:
    static constexpr std::uint64_t kDefaultLargestFile = 64u << 20;
    explicit MemoryFileLayer(std::uint64_t largestFile = kDefaultLargestFile) : largestFile_(largestFile) {}

    void Put(const std::filesystem::path& path, std::string content);
    // The file's bytes, to read or change in place; throws std::out_of_range when missing.
    std::string& Bytes(const std::filesystem::path& path);
    const std::string& Bytes(const std::filesystem::path& path) const;
    // Every file held, by path.
    std::vector<std::filesystem::path> Paths() const;

    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override;
    bool Exists(const std::filesystem::path& path) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Remove(const std::filesystem::path& path) override;
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override;
    PathKind KindOf(const std::filesystem::path& path) override;
    bool CreateFolder(const std::filesystem::path& folder) override;
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override;
    void SyncFolder(const std::filesystem::path& folder) override;

    struct Node {
        std::string bytes;
        std::int64_t modificationTime = 0;
    };

private:
    bool HoldsAnything(const std::filesystem::path& folder) const;

    std::uint64_t largestFile_;
    std::map<std::filesystem::path, std::shared_ptr<Node>> files_;
    std::set<std::filesystem::path> folders_;  // made by CreateFolder()
};

}  // namespace korvel::dbase
