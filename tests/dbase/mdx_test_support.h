#pragma once

// Test support for the MDX tests: a file layer that keeps files in memory (so a
// test can inspect and damage the bytes) and can save them to disk for the
// independent readers, and a short way to describe a tag.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/file_layer.h"
#include "dbase/mdx_index.h"

namespace korvel::dbase::testing {

class MemoryFile : public File {
public:
    explicit MemoryFile(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() override { return bytes_->size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        if (offset >= bytes_->size())
            return 0;
        const std::size_t count = std::min<std::size_t>(size, bytes_->size() - offset);
        std::memcpy(data, bytes_->data() + offset, count);
        return count;
    }
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        if (bytes_->size() < offset + size)
            bytes_->resize(offset + size, '\0');
        std::memcpy(bytes_->data() + offset, data, size);
        ++writes;
    }
    void Truncate(std::uint64_t size) override { bytes_->resize(size); }
    void Sync() override {}
    bool TryLock(bool) override { return true; }
    void Unlock() override {}

    int writes = 0;

private:
    std::shared_ptr<std::string> bytes_;
};

class MemoryFiles : public FileLayer {
public:
    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override
    {
        auto found = files_.find(path);
        if (mode == OpenMode::CreateTruncate) {
            files_[path] = std::make_shared<std::string>();
            found = files_.find(path);
        }
        if (found == files_.end())
            throw Error("Cannot open file " + path.string());
        return std::make_unique<MemoryFile>(found->second);
    }
    bool Exists(const std::filesystem::path& path) override { return files_.count(path) != 0; }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        files_[to] = files_.at(from);
        files_.erase(from);
    }
    void Remove(const std::filesystem::path& path) override { files_.erase(path); }
    std::vector<std::string> ListFolder(const std::filesystem::path&) override { return {}; }
    void SyncFolder(const std::filesystem::path&) override {}

    std::string& Bytes(const std::filesystem::path& path) { return *files_.at(path); }
    void Put(const std::filesystem::path& path, std::string bytes)
    {
        files_[path] = std::make_shared<std::string>(std::move(bytes));
    }
    void SaveTo(const std::filesystem::path& path, const std::filesystem::path& onDisk)
    {
        std::ofstream out(onDisk, std::ios::binary);
        out << Bytes(path);
    }

private:
    std::map<std::filesystem::path, std::shared_ptr<std::string>> files_;
};

inline TagSpec Spec(std::string name, std::string expression, std::string forClause = "", bool unique = false,
                    bool descending = false)
{
    TagSpec spec;
    spec.name = std::move(name);
    spec.expression = std::move(expression);
    spec.forClause = std::move(forClause);
    spec.unique = unique;
    spec.descending = descending;
    return spec;
}

}  // namespace korvel::dbase::testing
