#pragma once

// The blocks of one MDX file as the engine reads and changes them: each block is
// loaded on first use and kept; changed blocks are written by WriteChanges().
// Nodes are allocated from the free-node list, else at the end of the file, and
// freed nodes go onto that list, so the header's page count and free-list head
// stay true.
//
// A page number that lies inside the file header or past the end of the file is
// a damaged file: the call throws korvel::Error naming the file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbase/file_layer.h"

namespace korvel::dbase::mdx {

class PageStore {
public:
    PageStore(File& file, std::string fileName, std::uint16_t pagesPerBlock, std::uint32_t pageCount,
              std::uint32_t freeHead);

    std::uint32_t BlockBytes() const { return blockBytes_; }
    std::uint16_t PagesPerBlock() const { return pagesPerBlock_; }
    std::uint32_t PageCount() const { return pageCount_; }
    std::uint32_t FreeHead() const { return freeHead_; }

    // The block starting at `page` (BlockBytes() long).
    std::vector<std::uint8_t>& Block(std::uint32_t page);
    void MarkChanged(std::uint32_t page);

    // A zeroed block, marked changed.
    std::uint32_t Allocate();
    // Zeroes the block and puts it at the head of the free-node list.
    void Free(std::uint32_t page);

    void WriteChanges();

    // Throws "Corrupted index file NAME: <what>".
    [[noreturn]] void Damaged(const std::string& what) const;

private:
    File& file_;
    std::string fileName_;
    std::uint16_t pagesPerBlock_;
    std::uint32_t blockBytes_;
    std::uint32_t pageCount_;
    std::uint32_t freeHead_;
    struct CachedBlock {
        std::vector<std::uint8_t> bytes;
        bool changed = false;
    };
    // Indexed by page number; pages never read or made stay empty.
    std::vector<std::unique_ptr<CachedBlock>> blocks_;
    std::vector<std::uint32_t> changed_;

    // The cached block at `page`; read from the file, or zeroed when `fresh`.
    CachedBlock& Load(std::uint32_t page, bool fresh);
};

// The pages a check of the file's structure has found in use, so that a page
// reached twice (a loop, two owners, a free node still in a tree) shows.
class PageClaims {
public:
    PageClaims(std::uint32_t pageCount, std::uint16_t pagesPerBlock);

    enum class Result { Claimed, InsideHeader, PastEnd, Taken };
    // Claims the block at `page` when it lies inside the file, past its header,
    // and overlaps no block claimed before.
    Result Claim(std::uint32_t page);
    // "page N lies inside the file header", "... past the end of the file",
    // "page N is reached twice"; empty for Claimed.
    static std::string Describe(Result result, std::uint32_t page);

private:
    std::uint16_t pagesPerBlock_;
    std::vector<bool> taken_;
};

}  // namespace korvel::dbase::mdx
