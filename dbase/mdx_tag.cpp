/*
 * Builds one tag from its header block. ReadTree throws on a header whose key type or node shape
 * cannot describe a tree, while the constructor turns expression problems into refusal_, so such a
 * tag can still be walked. KeyOf and Includes evaluate the parsed expressions against a record.
 * Insert and Remove change the tree and the cached header without marking it changed;
 * UpdateHeader() writes the tree fields and marks the block, so it must run before the store's
 * WriteChanges().
 */
#include "dbase/mdx_tag.h"

#include <algorithm>

#include "common/error.h"
#include "common/trim.h"
#include "dbase/mdx_key.h"
#include "dbase/mdx_layout.h"

namespace korvel::dbase::mdx {
namespace {

// A NUL-terminated text of at most `limit` bytes at `offset` of the block.
std::string TextAt(const std::vector<std::uint8_t>& block, std::size_t offset, std::size_t limit)
{
    // The text ends at the first NUL, at `limit` bytes or at the block end, whichever comes first.
    if (offset >= block.size())
        return {};
    const auto* begin = reinterpret_cast<const char*>(block.data() + offset);
    const std::size_t available = std::min(limit, block.size() - offset);
    return std::string(begin, std::find(begin, begin + available, '\0'));
}

Tree ReadTree(PageStore& pages, std::uint32_t headerPage, const std::string& tagName)
{
    const std::vector<std::uint8_t>& header = pages.Block(headerPage);
    const std::uint8_t* h = header.data();
    const std::string where = "tag " + tagName + ": ";
    NodeShape shape;
    shape.keyLength = Get16(h + tag::kKeyLength);
    shape.itemLength = Get16(h + tag::kItemLength);
    shape.maxKeys = Get16(h + tag::kMaxKeys);
    const char keyType = static_cast<char>(h[tag::kKeyType]);
    if (keyType != 'C' && keyType != 'N' && keyType != 'D')
        pages.Damaged(where + "the key type is not C, N or D");
    if (shape.keyLength == 0 || shape.keyLength > kMaxCharacterKey)
        pages.Damaged(where + "key length " + std::to_string(shape.keyLength) + " is not possible");
    // An item needs at least 4 bytes beyond the key, and one item plus the node trailer must fit a
    // block.
    if (shape.itemLength < shape.keyLength + 4 || shape.itemLength + node::kTrailer > pages.BlockBytes())
        pages.Damaged(where + "item length " + std::to_string(shape.itemLength) + " is not possible");
    // Splitting needs room for two keys; the items and the last pointer must fit the block.
    if (shape.maxKeys < 2 ||
        static_cast<std::size_t>(shape.maxKeys) * shape.itemLength + node::kTrailer > pages.BlockBytes())
        pages.Damaged(where + "a node cannot hold " + std::to_string(shape.maxKeys) + " keys");
    // The same flag bit also sets info_.descending in the constructor, so ordering and reported
    // direction agree.
    const KeyOrdering ordering{keyType, (h[tag::kFlags] & tag::kFlagDescending) != 0};
    return Tree(pages, tagName, shape, ordering, Get32(h + tag::kRootPage), Get32(h + tag::kTagPages));
}

ValueType ValueTypeOfKey(char keyType)
{
    switch (keyType) {
    case 'N': return ValueType::Number;
    case 'D': return ValueType::Date;
    // ReadTree has already rejected letters other than C, N and D.
    default: return ValueType::Character;
    }
}

}  // namespace

Tag::Tag(PageStore& pages, std::uint32_t headerPage, std::string name, const std::vector<FieldDescriptor>& fields)
    : pages_(pages), headerPage_(headerPage), tree_(ReadTree(pages, headerPage, name))
{
    const std::vector<std::uint8_t>& header = pages.Block(headerPage);
    info_.name = std::move(name);
    info_.expression = std::string(TrimSpaces(TextAt(header, tag::kExpression, kMaxExpression + 1)));
    const bool hasFor = header[tag::kHasFor] != 0;
    if (hasFor)
        info_.forClause = std::string(TrimSpaces(TextAt(header, tag::kForExpression, kMaxExpression + 1)));
    // Either the flag bit or the separate unique byte makes the tag unique.
    info_.unique = (header[tag::kFlags] & tag::kFlagUnique) != 0 || header[tag::kUnique] != 0;
    info_.descending = (header[tag::kFlags] & tag::kFlagDescending) != 0;
    info_.keyType = static_cast<char>(header[tag::kKeyType]);
    keyLength_ = Get16(header.data() + tag::kKeyLength);

    const std::string described =
        "tag " + info_.name + " (" + info_.expression + (hasFor ? " FOR " + info_.forClause : "") + ")";
    // Parse failures become the refusal instead of being thrown. Later checks run only while no
    // refusal is set, so the first cause found is the one kept.
    try {
        key_ = KeyExpression::Parse(info_.expression, fields);
    } catch (const Error& error) {
        refusal_ = described + " cannot be kept up to date: " + error.what();
    }
    if (!refusal_ && key_->Type() != ValueTypeOfKey(info_.keyType))
        refusal_ = described + " cannot be kept up to date: the expression does not give keys of type " +
                   std::string(1, info_.keyType);
    // Numeric and date keys need their fixed lengths; a character key's length was already bounded
    // by ReadTree.
    if (!refusal_ && ((info_.keyType == 'N' && keyLength_ != kNumericKeyLength) ||
                      (info_.keyType == 'D' && keyLength_ != kDateKeyLength)))
        refusal_ = described + " cannot be kept up to date: key length " + std::to_string(keyLength_) +
                   " does not fit the key type";
    if (hasFor) {
        try {
            if (info_.forClause.empty())
                throw Error("the FOR clause cannot be read");
            for_ = KeyExpression::Parse(info_.forClause, fields);
            if (for_->Type() != ValueType::Logical)
                throw Error("the FOR clause is not a condition");
        } catch (const Error& error) {
            // An empty for_ makes Includes() accept every record; the refusal set here marks the
            // tag as not maintainable.
            for_.reset();
            if (!refusal_)
                refusal_ = described + " cannot be kept up to date: " + error.what();
        }
    }
    info_.maintainable = !refusal_;
}

std::string Tag::KeyOf(std::string_view record) const
{
    // key_ can be set on a refused tag (a type or length mismatch), so searching needs only a
    // parsed expression.
    if (!key_)
        throw Error("Cannot search tag " + info_.name + ": its key expression " + info_.expression +
                    " is not understood");
    const ExpressionValue value = key_->Evaluate(record);
    switch (info_.keyType) {
    case 'N': return NumericKey(value.number);
    case 'D': return DateKey(value.text, BlankDateKey());
    default: return CharacterKey(value.text, keyLength_);
    }
}

bool Tag::Includes(std::string_view record) const
{
    return !for_ || for_->Evaluate(record).logical;
}

std::string Tag::BlankDateKey() const
{
    // Writers differ in the value they give no date; keep the one the tag already uses.
    if (!blankDateKey_) {
        // Worked out once: the default, unless the first or last key is a blank date, the last key
        // winning when both are.
        blankDateKey_ = DefaultBlankDateKey();
        for (const std::string& key : tree_.EdgeKeys())
            if (IsBlankDateKey(key))
                blankDateKey_ = key;
    }
    return *blankDateKey_;
}

void Tag::Insert(std::string_view key, std::uint32_t recordNumber)
{
    tree_.Insert(key, recordNumber);
    pages_.Block(headerPage_)[tag::kHasKeys] = 1;
    NoteChange();
}

bool Tag::Remove(std::string_view key, std::uint32_t recordNumber)
{
    if (!tree_.Remove(key, recordNumber))
        return false;
    NoteChange();
    return true;
}

void Tag::NoteChange()
{
    std::vector<std::uint8_t>& header = pages_.Block(headerPage_);
    // The one-byte counter wraps: 255 + 1 is stored as 0.
    header[tag::kChangeCounter] = static_cast<std::uint8_t>(header[tag::kChangeCounter] + 1);
    changed_ = true;
}

void Tag::UpdateHeader()
{
    // Unchanged tags write nothing, so calling this for every tag after an update is cheap.
    if (!changed_)
        return;
    std::vector<std::uint8_t>& header = pages_.Block(headerPage_);
    Put32(header.data() + tag::kRootPage, tree_.Root());
    Put32(header.data() + tag::kTagPages, tree_.TagPages());
    Put32(header.data() + tag::kLeftmostLeaf, tree_.LeftmostLeaf());
    Put32(header.data() + tag::kRightmostLeaf, tree_.RightmostLeaf());
    pages_.MarkChanged(headerPage_);
    changed_ = false;
}

}  // namespace korvel::dbase::mdx
