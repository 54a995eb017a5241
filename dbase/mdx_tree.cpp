/*
 * Searches and edits a tag's B-tree through views onto blocks that PageStore caches. Every search
 * builds a Path, the page and index taken at each level from the root down to a leaf. Settle moves
 * a path on to the next entry, so walks cross leaves without sibling links. The same path later
 * carries an insert upward through splits, or a removal upward through freed nodes. Node() and
 * CheckDepth throw on impossible counts and depths, while CheckNodes reports them as text; root_
 * and tagPages_ change here and are read back into the tag header.
 */
#include "dbase/mdx_tree.h"

#include <cstring>
#include <set>

#include "dbase/mdx_key.h"

namespace korvel::dbase::mdx {

int KeyOrdering::operator()(std::string_view a, std::string_view b) const
{
    const int order = CompareKeys(keyType, a, b);
    // Negating the result reverses the order for every search, split and walk.
    return descending ? -order : order;
}

Tree::Tree(PageStore& pages, std::string tagName, NodeShape shape, KeyOrdering ordering, std::uint32_t root,
           std::uint32_t tagPages)
    : pages_(pages),
      tagName_(std::move(tagName)),
      shape_(shape),
      ordering_(ordering),
      root_(root),
      tagPages_(tagPages)
{
}

NodeView Tree::Node(std::uint32_t page) const
{
    NodeView node(pages_.Block(page).data(), shape_);
    // Every node read through here has its count checked before any of its items is used.
    if (node.Count() > shape_.maxKeys)
        pages_.Damaged("tag " + tagName_ + ": page " + std::to_string(page) + " holds " +
                       std::to_string(node.Count()) + " keys, more than the " + std::to_string(shape_.maxKeys) +
                       " a node can hold");
    return node;
}

namespace {
// Room for the path of a tree this deep is made at once, not step by step.
constexpr std::size_t kUsualDepth = 8;
}  // namespace

void Tree::CheckDepth(std::size_t depth) const
{
    if (depth >= kMaxTreeDepth)
        pages_.Damaged("tag " + tagName_ + ": the tree is more than " + std::to_string(kMaxTreeDepth) +
                       " levels deep");
}

void Tree::PushStep(Path& path, std::uint32_t page, std::uint32_t index) const
{
    // Checking before the push caps a path at kMaxTreeDepth steps, so a pointer loop ends in an
    // error instead of growing the path.
    CheckDepth(path.size());
    path.push_back({page, index});
}

std::uint32_t Tree::FirstNotLess(const NodeView& node, std::string_view key) const
{
    // Binary search for the first key not ordered before `key`: with keys A, B, B, D, key B gives
    // 1, key C gives 3 and key E gives 4, the count.
    std::uint32_t low = 0;
    std::uint32_t high = node.Count();
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (ordering_(node.Key(middle), key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

Tree::Path Tree::LowerBound(std::string_view key) const
{
    Path path;
    path.reserve(kUsualDepth);
    std::uint32_t page = root_;
    while (true) {
        const NodeView node = Node(page);
        const std::uint32_t index = FirstNotLess(node, key);
        PushStep(path, page, index);
        if (node.IsLeaf())
            return path;
        // In a branch, index == Count() takes the last pointer, the only subtree that can hold
        // keys above every separator.
        page = node.Pointer(index);
    }
}

Tree::Path Tree::LowerBound(std::string_view key, std::uint32_t recordNumber) const
{
    // Equal keys run across subtrees in record order: the last record under a
    // subtree tells whether (key, recordNumber) belongs in it or further right.
    Path path;
    path.reserve(kUsualDepth);
    std::uint32_t page = root_;
    while (true) {
        const NodeView node = Node(page);
        const bool leaf = node.IsLeaf();
        std::uint32_t index = FirstNotLess(node, key);
        // In a leaf with (B,3), (B,7) and target (B,5), FirstNotLess lands on (B,3), 3 < 5 steps
        // past it, and 7 stops the loop, so the entry goes between them. In a branch, an equal
        // separator is passed only when every record under it is smaller than recordNumber.
        while (index < node.Count() && ordering_(node.Key(index), key) == 0 &&
               (leaf ? node.Pointer(index) < recordNumber : recordNumber > LastRecordUnder(node.Pointer(index))))
            ++index;
        PushStep(path, page, index);
        if (leaf)
            return path;
        page = node.Pointer(index);
    }
}

Tree::Path Tree::Leftmost(std::uint32_t page, Path path) const
{
    while (true) {
        const NodeView node = Node(page);
        PushStep(path, page, 0);
        if (node.IsLeaf())
            return path;
        page = node.Pointer(0);
    }
}

std::uint32_t Tree::Rightmost(std::uint32_t page) const
{
    for (std::size_t depth = 0;; ++depth) {
        CheckDepth(depth);
        const NodeView node = Node(page);
        if (node.IsLeaf())
            return page;
        page = node.Pointer(node.Count());
    }
}

std::uint32_t Tree::LastRecordUnder(std::uint32_t page) const
{
    const NodeView leaf = Node(Rightmost(page));
    // An empty leaf gives 0, so any positive record number passes that subtree.
    return leaf.Count() == 0 ? 0 : leaf.Pointer(leaf.Count() - 1);
}

std::uint32_t Tree::LeftmostLeaf() const
{
    return Leftmost(root_, {}).back().page;
}

std::uint32_t Tree::RightmostLeaf() const
{
    return Rightmost(root_);
}

bool Tree::Settle(Path& path, std::set<std::uint32_t>& leavesSeen) const
{
    // A leaf index at Count() means its entries are used up. The loop pops levels whose last
    // pointer was taken, steps the lowest remaining branch to its next pointer and goes down that
    // subtree's left edge. It repeats while the new leaf is empty.
    while (path.back().index >= Node(path.back().page).Count()) {
        path.pop_back();
        while (!path.empty() && path.back().index >= Node(path.back().page).Count())
            path.pop_back();
        if (path.empty())
            return false;
        ++path.back().index;
        const std::uint32_t child = Node(path.back().page).Pointer(path.back().index);
        path = Leftmost(child, std::move(path));
        // The set is passed in by the caller, so it covers every leaf entered during one whole
        // walk.
        if (!leavesSeen.insert(path.back().page).second)
            pages_.Damaged("tag " + tagName_ + ": page " + std::to_string(path.back().page) +
                           " is reached twice in the tree");
    }
    return true;
}

std::vector<std::string> Tree::EdgeKeys() const
{
    std::vector<std::string> keys;
    const NodeView first = Node(LeftmostLeaf());
    const NodeView last = Node(RightmostLeaf());
    if (first.Count() > 0)
        keys.emplace_back(first.Key(0));
    if (last.Count() > 0)
        keys.emplace_back(last.Key(last.Count() - 1));
    return keys;
}

std::vector<std::uint32_t> Tree::FindEqual(std::string_view key) const
{
    std::vector<std::uint32_t> records;
    std::set<std::uint32_t> leavesSeen;
    // Equal keys can run on into the next leaf; Settle carries the walk across, and it stops at
    // the first different key.
    for (Path path = LowerBound(key); Settle(path, leavesSeen); ++path.back().index) {
        const NodeView leaf = Node(path.back().page);
        if (ordering_(leaf.Key(path.back().index), key) != 0)
            break;
        records.push_back(leaf.Pointer(path.back().index));
    }
    return records;
}

bool Tree::HasKeyOtherThan(std::string_view key, std::uint32_t recordNumber) const
{
    std::set<std::uint32_t> leavesSeen;
    for (Path path = LowerBound(key); Settle(path, leavesSeen); ++path.back().index) {
        const NodeView leaf = Node(path.back().page);
        if (ordering_(leaf.Key(path.back().index), key) != 0)
            return false;
        // The first equal entry for another record answers true; with recordNumber 0 that is any
        // equal entry whose stored pointer is not 0.
        if (leaf.Pointer(path.back().index) != recordNumber)
            return true;
    }
    return false;
}

void Tree::ForEach(const std::function<void(std::string_view, std::uint32_t)>& visit) const
{
    std::set<std::uint32_t> leavesSeen;
    for (Path path = Leftmost(root_, {}); Settle(path, leavesSeen); ++path.back().index) {
        const NodeView leaf = Node(path.back().page);
        visit(leaf.Key(path.back().index), leaf.Pointer(path.back().index));
    }
}

std::optional<std::string> Tree::CheckNodes(PageClaims& claims) const
{
    const std::string where = "tag " + tagName_ + ": ";
    // An explicit stack replaces recursion, and each page carries its depth so that leaf depths
    // can be compared.
    std::vector<std::pair<std::uint32_t, std::size_t>> pending{{root_, 0}};  // page and depth
    std::optional<std::size_t> leafDepth;
    while (!pending.empty()) {
        const auto [page, depth] = pending.back();
        pending.pop_back();
        if (depth >= kMaxTreeDepth)
            return where + "the tree is more than " + std::to_string(kMaxTreeDepth) + " levels deep";
        // Claiming before reading reports a page outside the claimed range before its block is
        // read, and a page reached twice is reported instead of walked again.
        if (const PageClaims::Result result = claims.Claim(page); result != PageClaims::Result::Claimed)
            return where + PageClaims::Describe(result, page);
        // The view is built directly rather than through Node(), so a count above maxKeys comes
        // back as text instead of a throw.
        const NodeView node(pages_.Block(page).data(), shape_);
        if (node.Count() > shape_.maxKeys)
            return where + "page " + std::to_string(page) + " holds " + std::to_string(node.Count()) +
                   " keys, more than the " + std::to_string(shape_.maxKeys) + " a node can hold";
        if (node.IsLeaf()) {
            if (!leafDepth)
                leafDepth = depth;
            else if (*leafDepth != depth)
                return where + "the leaf at page " + std::to_string(page) + " lies " + std::to_string(depth) +
                       " levels deep, others " + std::to_string(*leafDepth);
            continue;
        }
        // A branch has Count() + 1 pointers; pushing them last to first pops them first to last,
        // so faults are found left to right.
        for (std::uint32_t i = node.Count() + 1; i-- > 0;)
            pending.emplace_back(node.Pointer(i), depth + 1);
    }
    return std::nullopt;
}

Tree::Path Tree::Locate(std::string_view key, std::uint32_t recordNumber) const
{
    std::set<std::uint32_t> leavesSeen;
    Path path = LowerBound(key, recordNumber);
    // The fast path assumes equal keys lie in record order and succeeds when the entry it settles
    // on is exactly the one asked for.
    if (Settle(path, leavesSeen)) {
        const NodeView leaf = Node(path.back().page);
        if (ordering_(leaf.Key(path.back().index), key) == 0 && leaf.Pointer(path.back().index) == recordNumber)
            return path;
    }
    // Another program may have stored equal keys out of record order: walk them all.
    leavesSeen.clear();
    for (path = LowerBound(key); Settle(path, leavesSeen); ++path.back().index) {
        const NodeView leaf = Node(path.back().page);
        if (ordering_(leaf.Key(path.back().index), key) != 0)
            break;
        if (leaf.Pointer(path.back().index) == recordNumber)
            return path;
    }
    return {};
}

void Tree::Changed(std::uint32_t page)
{
    pages_.MarkChanged(page);
}

std::uint32_t Tree::AllocateNode()
{
    tagPages_ += pages_.PagesPerBlock();
    return pages_.Allocate();
}

void Tree::FreeNode(std::uint32_t page)
{
    pages_.Free(page);
    tagPages_ -= std::min<std::uint32_t>(tagPages_, pages_.PagesPerBlock());
}

void Tree::Insert(std::string_view key, std::uint32_t recordNumber)
{
    Path path = LowerBound(key, recordNumber);
    InsertAt(path, recordNumber, key);
}

void Tree::InsertAt(Path& path, std::uint32_t pointer, std::string_view key)
{
    // Appending after the greatest entry fills nodes completely: the split then
    // moves only the new entry into the new right node.
    bool appending = true;
    // Appending holds only when every level's index is at its node's end, so the new entry follows
    // everything in the tree.
    for (const Step& step : path)
        appending = appending && step.index == Node(step.page).Count();

    std::string pendingKey(key);
    std::uint32_t pendingPointer = pointer;
    std::uint32_t pendingRight = 0;  // after a split below: the new right node, behind pendingPointer
    // Walks from the leaf towards the root, each level inserting what the level below pushed up,
    // and stops at the first node with room.
    for (std::size_t level = path.size(); level-- > 0;) {
        const std::uint32_t page = path[level].page;
        const std::uint32_t index = path[level].index;
        std::vector<std::uint8_t>& block = pages_.Block(page);
        NodeView node = Node(page);
        if (node.Count() < shape_.maxKeys) {
            // Inserting at index puts (left node, its greatest key) before the item that reached
            // the split node; SetPointer then aims that item at the new right node.
            node.Insert(index, pendingPointer, pendingKey);
            if (pendingRight != 0)
                node.SetPointer(index + 1, pendingRight);
            Changed(page);
            return;
        }

        // The buffer is one item larger, so the overfull node, with maxKeys + 1 entries, is built
        // whole before it is split.
        std::vector<std::uint8_t> work(block.size() + shape_.itemLength);
        std::memcpy(work.data(), block.data(), block.size());
        NodeView whole(work.data(), shape_);
        whole.Insert(index, pendingPointer, pendingKey);
        if (pendingRight != 0)
            whole.SetPointer(index + 1, pendingRight);
        const std::uint32_t count = whole.Count();
        const bool leaf = whole.IsLeaf();
        // A leaf keeps `keepLeft` entries; a branch keeps `keepLeft` keys and
        // pointer `keepLeft` as its last pointer, and key `keepLeft` moves up.
        const std::uint32_t keepLeft =
            appending ? (leaf ? count - 1 : count - 2) : (leaf ? (count + 1) / 2 : count / 2);
        // With maxKeys 4, count is 5. A leaf keeps 3 entries and the right node gets entries 3 and
        // 4. A branch keeps keys 0 and 1 with pointer 2 last, key 2 moves up, and the right node
        // gets keys 3 and 4 with pointers 3 to 5. When appending, a leaf keeps 4 and moves only
        // entry 4.
        const std::uint32_t firstRight = leaf ? keepLeft : keepLeft + 1;

        const std::uint32_t rightPage = AllocateNode();
        std::vector<std::uint8_t>& rightBlock = pages_.Block(rightPage);
        // The extra 4 bytes carry the pointer after the last item, which becomes the right node's
        // last pointer.
        std::memcpy(rightBlock.data() + node::kItems, whole.Item(firstRight),
                    static_cast<std::size_t>(count - firstRight) * shape_.itemLength + 4);
        Put32(rightBlock.data() + node::kCount, count - firstRight);

        // What moves up is the left part's greatest key: a leaf's last kept key, or a branch's key
        // keepLeft, the greatest key under its kept last pointer.
        pendingKey = std::string(whole.Key(leaf ? keepLeft - 1 : keepLeft));
        whole.Truncate(keepLeft, block.size(), !leaf);
        std::memcpy(block.data(), work.data(), block.size());
        Changed(page);

        pendingPointer = page;
        pendingRight = rightPage;
        // Splitting the root adds a level: the new root holds one item for the old root and, as
        // its last pointer, the new right node.
        if (level == 0) {
            const std::uint32_t newRoot = AllocateNode();
            NodeView rootNode(pages_.Block(newRoot).data(), shape_);
            rootNode.Insert(0, page, pendingKey);
            rootNode.SetPointer(1, rightPage);
            root_ = newRoot;
            return;
        }
    }
}

void Tree::SetSeparatorAbove(const Path& path, std::size_t level, std::string_view greatestKey)
{
    // The subtree's greatest key is described at the first level up where it was
    // reached through an item rather than a last pointer.
    for (std::size_t l = level; l-- > 0;) {
        NodeView node = Node(path[l].page);
        if (path[l].index < node.Count()) {
            node.SetKey(path[l].index, greatestKey);
            Changed(path[l].page);
            return;
        }
    }
}

bool Tree::Remove(std::string_view key, std::uint32_t recordNumber)
{
    const Path path = Locate(key, recordNumber);
    if (path.empty())
        return false;

    std::size_t level = path.size() - 1;
    {
        NodeView leaf = Node(path[level].page);
        // Removing a leaf's last entry changes its greatest key, so the separator above must
        // follow; an emptied leaf is handled below instead.
        const bool wasLast = path[level].index + 1 == leaf.Count();
        leaf.Erase(path[level].index);
        Changed(path[level].page);
        if (leaf.Count() > 0) {
            if (wasLast)
                SetSeparatorAbove(path, level, std::string(leaf.Key(leaf.Count() - 1)));
            return true;
        }
    }

    // Free emptied nodes upwards, taking their pointers out of their parents.
    while (level > 0 && Node(path[level].page).IsEmpty()) {
        FreeNode(path[level].page);
        --level;
        NodeView parent = Node(path[level].page);
        const std::uint32_t index = path[level].index;
        const std::uint32_t count = parent.Count();
        if (index < count) {
            // A child reached through item index leaves together with that item, and the parent's
            // greatest key stays the same.
            parent.Erase(index);
        } else if (count > 0) {
            // The last child went: the child before it becomes the last pointer,
            // and the parent's greatest key is now that child's.
            const std::uint32_t keep = parent.Pointer(count - 1);
            const std::string greatest(parent.Key(count - 1));
            parent.Erase(count - 1);
            parent.SetPointer(count - 1, keep);
            SetSeparatorAbove(path, level, greatest);
        } else {
            parent.SetPointer(0, 0);
        }
        Changed(path[level].page);
    }

    // A branch left with a single child is replaced by that child.
    const NodeView top = Node(path[level].page);
    // E.g. emptying the first of a root's two leaves frees that leaf and leaves the root with no
    // keys and one pointer, so the other leaf becomes the root.
    if (!top.IsLeaf() && top.Count() == 0) {
        const std::uint32_t child = top.Pointer(0);
        if (level == 0) {
            root_ = child;
        } else {
            NodeView parent = Node(path[level - 1].page);
            parent.SetPointer(path[level - 1].index, child);
            Changed(path[level - 1].page);
        }
        FreeNode(path[level].page);
    }
    return true;
}

}  // namespace korvel::dbase::mdx
