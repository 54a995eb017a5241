#pragma once

// A B-tree node of an MDX tag, read and changed in place in its block.
// Item i holds a pointer and a key; pointers run from 0 to Count(), the last one
// standing after the last item: 0 in a leaf, the rightmost child in a branch.
// Every byte after the last pointer is kept zero, because readers tell leaves
// from branches by that pointer alone.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "dbase/mdx_layout.h"

namespace korvel::dbase::mdx {

struct NodeShape {
    std::uint16_t keyLength = 0;
    std::uint16_t itemLength = 0;  // pointer + key, rounded up to 4 bytes
    std::uint16_t maxKeys = 0;
};

class NodeView {
public:
    // `bytes` must have room for the node's items and one more pointer.
    NodeView(std::uint8_t* bytes, const NodeShape& shape) : bytes_(bytes), shape_(shape) {}

    std::uint32_t Count() const { return Get32(bytes_ + node::kCount); }
    std::uint32_t Pointer(std::uint32_t i) const { return Get32(Item(i)); }
    std::string_view Key(std::uint32_t i) const
    {
        return {reinterpret_cast<const char*>(Item(i) + 4), shape_.keyLength};
    }
    bool IsLeaf() const { return Pointer(Count()) == 0; }
    bool IsEmpty() const { return Count() == 0 && Pointer(0) == 0; }

    void SetPointer(std::uint32_t i, std::uint32_t pointer) { Put32(Item(i), pointer); }
    void SetKey(std::uint32_t i, std::string_view key) { std::memcpy(Item(i) + 4, key.data(), shape_.keyLength); }

    // Puts (pointer, key) at item i; the items from i on, and the last pointer, move up.
    void Insert(std::uint32_t i, std::uint32_t pointer, std::string_view key)
    {
        const std::uint32_t count = Count();
        std::memmove(Item(i + 1), Item(i), static_cast<std::size_t>(count - i) * shape_.itemLength + 4);
        std::memset(Item(i), 0, shape_.itemLength);
        SetPointer(i, pointer);
        SetKey(i, key);
        Put32(bytes_ + node::kCount, count + 1);
    }

    // Removes pointer i and key i; the items after it, and the last pointer, move down.
    void Erase(std::uint32_t i)
    {
        const std::uint32_t count = Count();
        std::memmove(Item(i), Item(i + 1), static_cast<std::size_t>(count - i - 1) * shape_.itemLength + 4);
        std::memset(Item(count - 1) + 4, 0, shape_.itemLength);
        Put32(bytes_ + node::kCount, count - 1);
    }

    // Keeps the first `count` items (and, in a branch, pointer `count` as the last
    // pointer); zeroes everything after, up to `blockBytes`.
    void Truncate(std::uint32_t count, std::size_t blockBytes, bool keepLastPointer)
    {
        const std::size_t end = node::kItems + static_cast<std::size_t>(count) * shape_.itemLength +
                                (keepLastPointer ? 4 : 0);
        std::memset(bytes_ + end, 0, blockBytes - end);
        Put32(bytes_ + node::kCount, count);
    }

    std::uint8_t* Item(std::uint32_t i)
    {
        return bytes_ + node::kItems + static_cast<std::size_t>(i) * shape_.itemLength;
    }
    const std::uint8_t* Item(std::uint32_t i) const
    {
        return bytes_ + node::kItems + static_cast<std::size_t>(i) * shape_.itemLength;
    }

private:
    std::uint8_t* bytes_;
    NodeShape shape_;
};

}  // namespace korvel::dbase::mdx
