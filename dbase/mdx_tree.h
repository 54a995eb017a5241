#pragma once

// The B-tree of one MDX tag: look-ups, in-order walks, and inserting and removing
// (key, record number) entries with page splits.
//
// Shape kept on every change: all leaves at one depth; entries in key order and,
// among equal keys, in record order; the key of branch item i is the greatest key
// of the subtree under pointer i (exact, also after removals, so that a search
// for a key that straddles two leaves finds all of them); nodes that become empty
// are freed and a branch left with one child is replaced by it.
//
// Damaged nodes (a count above the tag's maximum, pointers out of the file, a
// tree deeper than any real one) throw korvel::Error naming the file and tag.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/mdx_node.h"
#include "dbase/mdx_pages.h"

namespace korvel::dbase::mdx {

// The order of a tag's keys: by key type, inverted for descending tags.
struct KeyOrdering {
    char keyType = 'C';
    bool descending = false;
    int operator()(std::string_view a, std::string_view b) const;
};

class Tree {
public:
    Tree(PageStore& pages, std::string tagName, NodeShape shape, KeyOrdering ordering, std::uint32_t root,
         std::uint32_t tagPages);

    std::uint32_t Root() const { return root_; }
    // Pages held by the tag's nodes (pages per block for every node).
    std::uint32_t TagPages() const { return tagPages_; }
    std::uint32_t LeftmostLeaf() const;
    std::uint32_t RightmostLeaf() const;

    // The first and the last key of the tag (none when it is empty).
    std::vector<std::string> EdgeKeys() const;

    // Record numbers of the entries whose key equals `key`, in tree order.
    std::vector<std::uint32_t> FindEqual(std::string_view key) const;
    // True when an entry with this key exists for a record other than `recordNumber` (0: any).
    bool HasKeyOtherThan(std::string_view key, std::uint32_t recordNumber) const;
    // Calls `visit(key, recordNumber)` for every entry in order.
    void ForEach(const std::function<void(std::string_view, std::uint32_t)>& visit) const;

    // Walks every node: each must be a block inside the file that `claims`
    // has not seen, hold no more keys than a node can, and every leaf must lie
    // at one depth. Returns the first fault ("tag NAME: ...").
    std::optional<std::string> CheckNodes(PageClaims& claims) const;

    void Insert(std::string_view key, std::uint32_t recordNumber);
    // Removes the entry (key, recordNumber); false when there is none.
    bool Remove(std::string_view key, std::uint32_t recordNumber);

private:
    struct Step {
        std::uint32_t page;
        std::uint32_t index;  // item (leaf) or pointer (branch) taken in that node
    };
    using Path = std::vector<Step>;

    NodeView Node(std::uint32_t page) const;
    // A path deeper than any real tree can only come from a loop in a damaged file.
    void CheckDepth(std::size_t depth) const;
    void PushStep(Path& path, std::uint32_t page, std::uint32_t index) const;
    std::uint32_t FirstNotLess(const NodeView& node, std::string_view key) const;
    // Path to the first entry whose key is >= key.
    Path LowerBound(std::string_view key) const;
    // Path to the first entry >= (key, recordNumber).
    Path LowerBound(std::string_view key, std::uint32_t recordNumber) const;
    Path Leftmost(std::uint32_t page, Path path) const;
    std::uint32_t Rightmost(std::uint32_t page) const;
    std::uint32_t LastRecordUnder(std::uint32_t page) const;
    // Moves a path that stands past the end of its leaf on to the next entry; false
    // at the end. A leaf entered twice in one walk is a damaged tree.
    bool Settle(Path& path, std::set<std::uint32_t>& leavesSeen) const;
    // The path to the entry (key, recordNumber), or empty.
    Path Locate(std::string_view key, std::uint32_t recordNumber) const;

    void InsertAt(Path& path, std::uint32_t pointer, std::string_view key);
    void SetSeparatorAbove(const Path& path, std::size_t level, std::string_view greatestKey);
    void Changed(std::uint32_t page);
    std::uint32_t AllocateNode();
    void FreeNode(std::uint32_t page);

    PageStore& pages_;
    std::string tagName_;
    NodeShape shape_;
    KeyOrdering ordering_;
    std::uint32_t root_;
    std::uint32_t tagPages_;
};

}  // namespace korvel::dbase::mdx
