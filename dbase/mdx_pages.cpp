/*
 * Caches an index file's blocks by starting page and hands out and takes back node blocks, while
 * PageClaims separately records which pages a structure check has reached. Load reads a block once
 * and returns the same buffer afterwards. Edits made through Block() therefore stay in memory
 * until MarkChanged() lists the page and WriteChanges() writes every listed block. Allocate() and
 * Free() keep pageCount_ and freeHead_ current for the caller to copy into the file header.
 */
#include "dbase/mdx_pages.h"

#include <algorithm>

#include "common/error.h"
#include "dbase/mdx_layout.h"

namespace korvel::dbase::mdx {

PageStore::PageStore(File& file, std::string fileName, std::uint16_t pagesPerBlock, std::uint32_t pageCount,
                     std::uint32_t freeHead)
    : file_(file),
      fileName_(std::move(fileName)),
      pagesPerBlock_(pagesPerBlock),
      blockBytes_(pagesPerBlock * kPageSize),
      pageCount_(pageCount),
      freeHead_(freeHead)
{
}

void PageStore::Damaged(const std::string& what) const
{
    throw Error("Corrupted index file " + fileName_ + ": " + what);
}

PageStore::CachedBlock& PageStore::Load(std::uint32_t page, bool fresh)
{
    // Both paths below check a page before caching it, so a cache hit needs no checks.
    if (page < blocks_.size() && blocks_[page])
        return *blocks_[page];
    if (page < kHeaderPages)
        Damaged("page " + std::to_string(page) + " lies inside the file header");
    auto block = std::make_unique<CachedBlock>();
    block->bytes.resize(blockBytes_);
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * kPageSize;
    // A fresh block stays all zero from resize. A read block must come back whole, so a block that
    // starts inside the file but runs past its end is damaged too.
    if (!fresh && file_.ReadAt(offset, block->bytes.data(), blockBytes_) != blockBytes_)
        Damaged("page " + std::to_string(page) + " lies past the end of the file");
    if (blocks_.size() <= page)
        blocks_.resize(static_cast<std::size_t>(page) + 1);
    blocks_[page] = std::move(block);
    return *blocks_[page];
}

std::vector<std::uint8_t>& PageStore::Block(std::uint32_t page)
{
    return Load(page, false).bytes;
}

void PageStore::MarkChanged(std::uint32_t page)
{
    CachedBlock& block = Load(page, false);
    if (!block.changed) {
        block.changed = true;
        changed_.push_back(page);
    }
}

std::uint32_t PageStore::Allocate()
{
    std::uint32_t page = 0;
    if (freeHead_ != 0) {
        page = freeHead_;
        std::vector<std::uint8_t>& bytes = Block(page);
        const std::uint32_t next = Get32(bytes.data() + node::kNextFree);
        // The link is read before zeroing wipes it; a block naming itself as the next free block
        // is damaged.
        if (next == page)
            Damaged("the free-node list loops at page " + std::to_string(page));
        freeHead_ = next;
        std::fill(bytes.begin(), bytes.end(), 0);
    } else {
        if (pageCount_ > UINT32_MAX - pagesPerBlock_)
            Damaged("the file has too many pages");
        // E.g. pageCount_ 40 (past the header) and 2 pages per block: the block starts at page 40
        // and the count becomes 42.
        page = std::max(pageCount_, kHeaderPages);
        pageCount_ = page + pagesPerBlock_;
        Load(page, true);
    }
    MarkChanged(page);
    return page;
}

void PageStore::Free(std::uint32_t page)
{
    std::vector<std::uint8_t>& bytes = Block(page);
    std::fill(bytes.begin(), bytes.end(), 0);
    // The old head goes into the freed block, so the list hands out the last freed block first.
    Put32(bytes.data() + node::kNextFree, freeHead_);
    freeHead_ = page;
    MarkChanged(page);
}

void PageStore::WriteChanges()
{
    // Blocks are written in ascending file offset. Each page is listed once, since MarkChanged
    // adds it only while its flag is clear.
    std::sort(changed_.begin(), changed_.end());
    for (const std::uint32_t page : changed_) {
        CachedBlock& block = *blocks_[page];
        file_.WriteAt(static_cast<std::uint64_t>(page) * kPageSize, block.bytes.data(), blockBytes_);
        block.changed = false;
    }
    changed_.clear();
}

PageClaims::PageClaims(std::uint32_t pageCount, std::uint16_t pagesPerBlock)
    : pagesPerBlock_(pagesPerBlock), taken_(pageCount, false)
{
}

PageClaims::Result PageClaims::Claim(std::uint32_t page)
{
    if (page < kHeaderPages)
        return Result::InsideHeader;
    // The whole block must fit: with 10 pages and 2 per block, page 9 leaves 1 page and is
    // PastEnd. Testing the size first keeps the subtraction from wrapping.
    if (page >= taken_.size() || taken_.size() - page < pagesPerBlock_)
        return Result::PastEnd;
    // Every page is checked before any is marked, so a Taken result leaves no partial claim.
    for (std::uint32_t p = page; p < page + pagesPerBlock_; ++p)
        if (taken_[p])
            return Result::Taken;
    for (std::uint32_t p = page; p < page + pagesPerBlock_; ++p)
        taken_[p] = true;
    return Result::Claimed;
}

std::string PageClaims::Describe(Result result, std::uint32_t page)
{
    const std::string which = "page " + std::to_string(page);
    switch (result) {
    case Result::Claimed: break;
    case Result::InsideHeader: return which + " lies inside the file header";
    case Result::PastEnd: return which + " lies past the end of the file";
    case Result::Taken: return which + " is reached twice";
    }
    return {};
}

}  // namespace korvel::dbase::mdx
