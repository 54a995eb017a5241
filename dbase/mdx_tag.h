#pragma once

// One tag of an MDX file: its header block, its key expression and FOR clause as
// the engine evaluates them, and its B-tree. A tag whose expressions the engine
// does not understand can still be walked, but not searched by record or kept.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/key_expression.h"
#include "dbase/index_tags.h"
#include "dbase/mdx_pages.h"
#include "dbase/mdx_tree.h"

namespace korvel::dbase::mdx {

class Tag {
public:
    // Reads the tag header at `headerPage`; a header that cannot describe a tree
    // throws korvel::Error naming the file and tag.
    Tag(PageStore& pages, std::uint32_t headerPage, std::string name, const std::vector<FieldDescriptor>& fields);

    const TagInfo& Info() const { return info_; }
    // Why the engine cannot keep this tag up to date, or empty.
    const std::optional<std::string>& Refusal() const { return refusal_; }

    // The key that `record` gives; throws korvel::Error when the key expression is
    // not understood.
    std::string KeyOf(std::string_view record) const;
    // False when the tag's FOR clause leaves `record` out.
    bool Includes(std::string_view record) const;

    std::uint32_t HeaderPage() const { return headerPage_; }
    const Tree& Entries() const { return tree_; }
    void Insert(std::string_view key, std::uint32_t recordNumber);
    bool Remove(std::string_view key, std::uint32_t recordNumber);

    // Puts the root, the node count, the change counter and the leaf pointers
    // into the header block when the tag changed.
    void UpdateHeader();

private:
    std::string BlankDateKey() const;
    void NoteChange();

    PageStore& pages_;
    std::uint32_t headerPage_;
    TagInfo info_;
    std::uint16_t keyLength_ = 0;
    std::optional<KeyExpression> key_;
    std::optional<KeyExpression> for_;
    std::optional<std::string> refusal_;
    Tree tree_;
    bool changed_ = false;
    mutable std::optional<std::string> blankDateKey_;
};

}  // namespace korvel::dbase::mdx
