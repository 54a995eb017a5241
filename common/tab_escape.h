#pragma once

// Values kept on their one line and in their one column of a tab-delimited
// text: backslash, tab, CR and LF written as \\ \t \r \n. EscapeText and the
// writers leave every other byte as it is (the grid output of korvel-batch,
// the refused values report); they are inline, as the grid output calls them
// per cell. EscapeTextAndControls writes the other control bytes as \xHH too.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/byte_chunk.h"

namespace korvel {

namespace tab_escape_detail {

// The letter written after a backslash for each byte that needs one, else 0.
inline constexpr std::array<char, 256> kEscapeLetter = [] {
    std::array<char, 256> letters{};
    letters['\\'] = '\\';
    letters['\r'] = 'r';
    letters['\n'] = 'n';
    letters['\t'] = 't';
    return letters;
}();

// Whether a byte of `head` or `tail` may need an escape; a zero byte never does.
[[gnu::always_inline]] inline bool MayEscape(std::uint64_t head, std::uint64_t tail)
{
    return ByteChunk::FromWords(head, tail).TabsLineBreaksAndBackslashes() != 0;
}

// Writes `size` bytes of `text` escaped, one byte at a time: the rare short
// text that holds an escape, and the end of a long one after an escape there.
[[gnu::cold, gnu::noinline]] inline char* WriteEscapedBytes(char* out, const char* text, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const char letter = kEscapeLetter[static_cast<unsigned char>(text[i])];
        if (letter != 0) {
            *out++ = '\\';
            *out++ = letter;
        } else {
            *out++ = text[i];
        }
    }
    return out;
}

}  // namespace tab_escape_detail

// Texts shorter than this take WriteEscapedShort, the others WriteEscapedLong.
inline constexpr std::size_t kShortEscapedText = ByteChunk::kSize;

// A text of up to 15 bytes, escaped at `out`; returns the end. Two overlapping
// loads of a fixed width cover it; they are tested for escapes as they are, in
// registers, and stored again overlapping, so nothing outside the text is read
// and no store is read back. Most cells take this path: it sits in the
// caller's loop, without a call.
[[gnu::always_inline]] inline char* WriteEscapedShort(char* out, const char* text, std::size_t size)
{
    using namespace tab_escape_detail;
    if (size >= 8) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + size - 8, 8);
        if (MayEscape(head, tail)) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        std::memcpy(out, &head, 8);
        std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, text, 4);
        std::memcpy(&tail, text + size - 4, 4);
        if (MayEscape(head, tail)) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
    } else if (size != 0) {  // an empty text may hold no address at all
        const char first = text[0];
        const char middle = text[size / 2];
        const char last = text[size - 1];
        if ((kEscapeLetter[static_cast<unsigned char>(first)] | kEscapeLetter[static_cast<unsigned char>(middle)] |
             kEscapeLetter[static_cast<unsigned char>(last)]) != 0) [[unlikely]]
            return WriteEscapedBytes(out, text, size);
        out[0] = first;
        out[size / 2] = middle;
        out[size - 1] = last;
    }
    return out + size;
}

// A text of 16 bytes or more, escaped at `out` in 16-byte chunks tested in
// registers; returns the end. The room at `out` holds the text with every
// byte escaped.
[[gnu::always_inline]] inline char* WriteEscapedLong(char* out, const char* text, std::size_t size)
{
    using namespace tab_escape_detail;
    if constexpr (!kChunksInRegisters)
        return WriteEscapedBytes(out, text, size);
    const char* const end = text + size;
    const char* plainFrom = text;  // [plainFrom, text) lies just before `out` as it is
    // The bytes before the first hit are out; the hit and any that follow it
    // at once (a CR LF) are written here, without loading the chunk again.
    const auto writeHits = [&](unsigned hits) {
        const auto plain = static_cast<unsigned>(__builtin_ctz(hits));
        out += plain;
        text += plain;
        hits >>= plain;
        do {
            const char letter = kEscapeLetter[static_cast<unsigned char>(*text)];
            if (letter != 0) {
                *out++ = '\\';
                *out++ = letter;
                plainFrom = text + 1;
            } else {  // VT or FF, written as it is
                *out++ = *text;
            }
            ++text;
            hits >>= 1;
        } while ((hits & 1) != 0);
    };
    for (;;) {
        while (end - text >= ByteChunk::kSize) {
            const ByteChunk bytes = ByteChunk::Load(text);
            // The room holds every byte escaped, so these 16 fit even past a hit.
            bytes.Store(out);
            if (const unsigned hits = bytes.TabsLineBreaksAndBackslashes(); hits != 0) {
                writeHits(hits);
            } else {
                text += ByteChunk::kSize;
                out += ByteChunk::kSize;
            }
        }
        if (text == end)
            return out;
        // The last chunk ends at the text's end, so no byte past it is read.
        // It overlaps bytes already written, which may be stored again as long
        // as none of them was escaped; else the few bytes left go one by one.
        const auto overlap = static_cast<std::size_t>(ByteChunk::kSize - (end - text));
        if (text - overlap < plainFrom)
            return WriteEscapedBytes(out, text, static_cast<std::size_t>(end - text));
        const ByteChunk bytes = ByteChunk::Load(end - ByteChunk::kSize);
        bytes.Store(out - overlap);
        const unsigned hits = bytes.TabsLineBreaksAndBackslashes() >> overlap;
        if (hits == 0)
            return out + (end - text);
        writeHits(hits);
    }
}

// Writes `text` escaped at `out`; returns the end. At most twice the text's
// size is written, and only the text is read.
inline char* WriteEscaped(char* out, std::string_view text)
{
    if (text.size() < kShortEscapedText)
        return WriteEscapedShort(out, text.data(), text.size());
    return WriteEscapedLong(out, text.data(), text.size());
}

// `text` escaped.
inline std::string EscapeText(std::string_view text)
{
    std::string escaped(text.size() * 2, '\0');  // every byte escaped at most
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

// `value` with backslash, tab, CR and LF escaped and every other control byte
// (below 0x20, and 0x7F) as \xHH: kvtable's tab-delimited files and the
// table check's fault messages, which show a damaged value's bytes.
std::string EscapeTextAndControls(std::string_view value);

// Appends `text` escaped to `out`.
inline void AppendEscaped(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + text.size() * 2);  // every byte escaped at most
    out.resize(static_cast<std::size_t>(WriteEscaped(out.data() + start, text) - out.data()));
}

}  // namespace korvel
