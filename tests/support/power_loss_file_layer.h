#pragma once

// A file layer for crash tests that models a power loss, not only a process
// stop: files live in memory, and a write reaches the "disk" only when a Sync()
// of its file makes it durable; a creation, rename or removal only when a
// SyncFolder() of its folder does. Crash() then throws away what was not made
// durable, in one of several ways: every such change lost, every one kept (a
// process stop), the table's file changes kept while the journal's and the
// folder's are lost (the order a journal exists to survive), or each change
// kept, lost or torn at random.
//
// Files and their durable state are shared by every File opened through the
// layer; handles opened before a Crash() must not be used after it.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/file_layer.h"

namespace korvel::test {

enum class PowerLoss { LoseAll, KeepAll, KeepTableLoseJournal, Random };

class PowerLossFileLayer final : public dbase::FileLayer {
public:
    void Put(const std::filesystem::path& path, const std::string& bytes)
    {
        auto node = std::make_shared<Node>();
        node->current = node->durable = bytes;
        node->journal = IsJournal(path);
        names_[path] = durableNames_[path] = node;
        nodes_.push_back(node);
    }

    // The files as they stand now, by name.
    std::map<std::string, std::string> Files() const
    {
        std::map<std::string, std::string> files;
        for (const auto& [path, node] : names_)
            files[path.filename().string()] = node->current;
        return files;
    }

    // What the disk holds after a power loss of the given kind; `seed` drives Random.
    void Crash(PowerLoss kind, unsigned seed = 0)
    {
        std::mt19937 random(seed);
        auto keep = [&](bool journal) {
            switch (kind) {
            case PowerLoss::LoseAll: return 0;
            case PowerLoss::KeepAll: return 1;
            case PowerLoss::KeepTableLoseJournal: return journal ? 0 : 1;
            case PowerLoss::Random: return static_cast<int>(random() % 3);  // 2: torn
            }
            return 0;
        };
        std::map<std::filesystem::path, std::shared_ptr<Node>> names = durableNames_;
        for (const NameChange& change : nameChanges_) {
            if (keep(true) == 0)
                continue;
            names.erase(change.from);
            if (change.node)
                names[change.to] = change.node;
        }
        for (const auto& node : nodes_) {
            std::string content = node->durable;
            for (const Change& change : node->pending) {
                int kept = keep(node->journal);
                if (kept == 0)
                    continue;
                if (change.truncate) {
                    content.resize(change.offset);
                    continue;
                }
                std::size_t size = kept == 2 ? change.bytes.size() / 2 : change.bytes.size();
                if (content.size() < change.offset + size)
                    content.resize(change.offset + size, '\0');
                content.replace(change.offset, size, change.bytes.substr(0, size));
            }
            node->current = node->durable = content;
            node->pending.clear();
        }
        names_ = durableNames_ = names;
        nameChanges_.clear();
        std::vector<std::shared_ptr<Node>> live;
        for (const auto& [path, node] : names_)
            live.push_back(node);
        nodes_ = live;
    }

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override
    {
        auto found = names_.find(path);
        if (mode == dbase::OpenMode::CreateTruncate && found != names_.end()) {
            auto file = std::make_unique<PowerLossFile>(found->second);
            file->Truncate(0);
            return file;
        }
        if (mode == dbase::OpenMode::CreateTruncate) {
            auto node = std::make_shared<Node>();
            node->journal = IsJournal(path);
            nodes_.push_back(node);
            names_[path] = node;
            nameChanges_.push_back({path, path, node});
            return std::make_unique<PowerLossFile>(node);
        }
        if (found == names_.end())
            throw Error("Cannot open file " + path.string() + ": No such file or directory");
        return std::make_unique<PowerLossFile>(found->second);
    }
    bool Exists(const std::filesystem::path& path) override { return names_.count(path) != 0; }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        auto found = names_.find(from);
        if (found == names_.end())
            throw Error("Cannot rename " + from.string() + ": No such file or directory");
        names_[to] = found->second;
        names_.erase(from);
        nameChanges_.push_back({from, to, names_[to]});
    }
    void Remove(const std::filesystem::path& path) override
    {
        if (names_.erase(path) == 0)
            throw Error("Cannot delete " + path.string() + ": No such file or directory");
        nameChanges_.push_back({path, path, nullptr});
    }
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        std::vector<std::string> entries;
        for (const auto& [path, node] : names_)
            if (path.parent_path() == folder)
                entries.push_back(path.filename().string());
        return entries;
    }
    dbase::PathKind KindOf(const std::filesystem::path& path) override
    {
        if (names_.count(path) != 0)
            return dbase::PathKind::File;
        if (folders_.count(path) != 0)
            return dbase::PathKind::Folder;
        for (const auto& [name, node] : names_)
            if (name.parent_path() == path)
                return dbase::PathKind::Folder;
        return dbase::PathKind::Missing;
    }
    bool CreateFolder(const std::filesystem::path& folder) override
    {
        if (KindOf(folder) == dbase::PathKind::Folder)
            return false;
        folders_.insert(folder);
        return true;
    }
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        if (!ListFolder(folder).empty())
            return false;
        return folders_.erase(folder) != 0;
    }
    void SyncFolder(const std::filesystem::path& folder) override
    {
        // Every name change in the folder becomes durable (the tests use one folder).
        (void)folder;
        durableNames_ = names_;
        nameChanges_.clear();
    }

private:
    struct Change {
        std::uint64_t offset = 0;  // the new size for a truncation
        std::string bytes;
        bool truncate = false;
    };
    struct Node {
        std::string current;
        std::string durable;
        std::vector<Change> pending;  // since the last Sync(), in order
        bool journal = false;
        std::int64_t modificationTime = 0;
    };
    struct NameChange {
        std::filesystem::path from;
        std::filesystem::path to;
        std::shared_ptr<Node> node;  // null for a removal
    };

    static bool IsJournal(const std::filesystem::path& path)
    {
        std::string extension = path.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        return extension == ".jnl";
    }

    class PowerLossFile final : public dbase::File {
    public:
        explicit PowerLossFile(std::shared_ptr<Node> node) : node_(std::move(node)) {}
        std::uint64_t Size() override { return node_->current.size(); }
        std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
        {
            if (offset >= node_->current.size())
                return 0;
            std::size_t got = std::min<std::size_t>(size, node_->current.size() - offset);
            std::memcpy(data, node_->current.data() + offset, got);
            return got;
        }
        void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
        {
            std::string bytes(static_cast<const char*>(data), size);
            if (node_->current.size() < offset + size)
                node_->current.resize(offset + size, '\0');
            node_->current.replace(offset, size, bytes);
            node_->pending.push_back({offset, std::move(bytes), false});
            ++node_->modificationTime;
        }
        void Truncate(std::uint64_t size) override
        {
            node_->current.resize(size, '\0');
            node_->pending.push_back({size, {}, true});
            ++node_->modificationTime;
        }
        void Sync() override
        {
            node_->durable = node_->current;
            node_->pending.clear();
        }
        std::int64_t ModificationTime() override { return node_->modificationTime; }
        void SetModificationTime(std::int64_t time) override { node_->modificationTime = time; }
        bool TryLock(bool) override { return true; }
        void Unlock() override {}

    private:
        std::shared_ptr<Node> node_;
    };

    std::map<std::filesystem::path, std::shared_ptr<Node>> names_;
    std::map<std::filesystem::path, std::shared_ptr<Node>> durableNames_;
    std::vector<NameChange> nameChanges_;  // since the last SyncFolder(), in order
    std::vector<std::shared_ptr<Node>> nodes_;
    std::set<std::filesystem::path> folders_;
};

}  // namespace korvel::test
