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

std::vector<std::uint8_t>& PageStore::Block(std::uint32_t page)
{
    if (const auto found = blocks_.find(page); found != blocks_.end())
        return found->second;
    if (page < kHeaderPages)
        Damaged("page " + std::to_string(page) + " lies inside the file header");
    std::vector<std::uint8_t> bytes(blockBytes_);
    const std::uint64_t offset = static_cast<std::uint64_t>(page) * kPageSize;
    if (file_.ReadAt(offset, bytes.data(), bytes.size()) != bytes.size())
        Damaged("page " + std::to_string(page) + " lies past the end of the file");
    return blocks_.emplace(page, std::move(bytes)).first->second;
}

void PageStore::MarkChanged(std::uint32_t page)
{
    changed_.insert(page);
}

std::uint32_t PageStore::Allocate()
{
    std::uint32_t page = 0;
    if (freeHead_ != 0) {
        page = freeHead_;
        std::vector<std::uint8_t>& bytes = Block(page);
        const std::uint32_t next = Get32(bytes.data() + node::kNextFree);
        if (next == page)
            Damaged("the free-node list loops at page " + std::to_string(page));
        freeHead_ = next;
        std::fill(bytes.begin(), bytes.end(), 0);
    } else {
        if (pageCount_ > UINT32_MAX - pagesPerBlock_)
            Damaged("the file has too many pages");
        page = std::max(pageCount_, kHeaderPages);
        pageCount_ = page + pagesPerBlock_;
        blocks_[page] = std::vector<std::uint8_t>(blockBytes_);
    }
    changed_.insert(page);
    return page;
}

void PageStore::Free(std::uint32_t page)
{
    std::vector<std::uint8_t>& bytes = Block(page);
    std::fill(bytes.begin(), bytes.end(), 0);
    Put32(bytes.data() + node::kNextFree, freeHead_);
    freeHead_ = page;
    changed_.insert(page);
}

void PageStore::WriteChanges()
{
    for (const std::uint32_t page : changed_)
        file_.WriteAt(static_cast<std::uint64_t>(page) * kPageSize, blocks_.at(page).data(), blockBytes_);
    changed_.clear();
}

}  // namespace korvel::dbase::mdx
