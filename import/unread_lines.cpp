/*
 * Walks the bytes after a NUL line by line, keeping its state across Feed calls so that a CR LF
 * split between two pieces still ends only one line; Unread then adds a last line that has content
 * but no line end.
 */
#include "import/unread_lines.h"

namespace korvel {

void UnreadLineCounter::Feed(const char* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (afterCr_) {
            afterCr_ = false;
            if (c == '\n')
                continue;
        }
        if (c == '\r' || c == '\n') {
            // The NUL's own line never adds to lines; content on it sets restOfLine instead.
            if (!inNulLine_ && lineHasContent_)
                ++unread_.lines;
            inNulLine_ = false;
            lineHasContent_ = false;
            afterCr_ = c == '\r';
        } else if (c != '\0' && c != '\t' && c != ' ') {
            if (inNulLine_)
                unread_.restOfLine = true;
            else
                lineHasContent_ = true;
        }
    }
}

UnreadAfterNul UnreadLineCounter::Unread() const
{
    UnreadAfterNul unread = unread_;
    if (lineHasContent_)  // a last line without a line end
        ++unread.lines;
    return unread;
}

}  // namespace korvel
