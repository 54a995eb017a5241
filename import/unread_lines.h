#pragma once

// What a NUL that ends an import file's content leaves unread, so that the
// user hears of lines that vanish instead of losing them without a word.

#include <cstddef>
#include <cstdint>

namespace korvel {

struct UnreadAfterNul {
    bool restOfLine = false;  // the NUL's own line goes on with something after it
    std::uint64_t lines = 0;  // later lines that hold something besides NULs, tabs and blanks

    bool Any() const { return restOfLine || lines != 0; }
    friend bool operator==(const UnreadAfterNul&, const UnreadAfterNul&) = default;
};

// Counts, from the bytes that follow the NUL, fed in pieces of any size, what
// they hold: lines divided as the reader divides them (CR, LF or CR LF end a
// line), a NUL, tab or blank counting as nothing.
class UnreadLineCounter {
public:
    void Feed(const char* bytes, std::size_t count);
    UnreadAfterNul Unread() const;

private:
    bool inNulLine_ = true;
    bool afterCr_ = false;         // a LF next is the second half of CR LF
    bool lineHasContent_ = false;  // the line in hand, past the NUL's line
    UnreadAfterNul unread_;
};

}  // namespace korvel
