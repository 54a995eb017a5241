#include "import/text_encoding.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/byte_chunk.h"
#include "import/read_whole_file.h"

namespace korvel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The end of the run of ASCII bytes that begins at `from`, a block at a time.
const unsigned char* AsciiRunEnd(const unsigned char* from, const unsigned char* end)
{
    if constexpr (kChunksInRegisters) {
        while (end - from >= ByteChunk::kSize) {
            if (const unsigned mask = ByteChunk::Load(from).BeyondAscii(); mask != 0)
                return from + __builtin_ctz(mask);
            from += ByteChunk::kSize;
        }
    }
    while (end - from >= 8) {
        std::uint64_t block = 0;
        std::memcpy(&block, from, sizeof block);
        if ((block & 0x8080808080808080u) != 0)
            break;
        from += 8;
    }
    while (from < end && *from < 0x80)
        ++from;
    return from;
}

// Copies the 16 bytes at `from` to `to`; returns how many of them begin as
// ASCII (16 when all do).
std::size_t CopyAsciiBlock(const unsigned char* from, unsigned char* to)
{
    const ByteChunk block = ByteChunk::Load(from);
    block.Store(to);
    const unsigned mask = block.BeyondAscii();
    return mask == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(mask));
}

// Decodes the sequence of a byte of 0x80 or above at `in`. Returns its length
// and sets `codePoint`; for a malformed sequence returns the length of its
// malformed start (at least 1) and sets `codePoint` to kNotUtf8. Overlong
// forms, surrogates and code points above U+10FFFF are malformed.
std::size_t DecodeSequence(const unsigned char* in, const unsigned char* end, char32_t& codePoint)
{
    const unsigned char lead = in[0];
    if (lead >= 0xC2 && lead <= 0xDF && in + 1 < end && (in[1] & 0xC0) == 0x80) {
        codePoint = (char32_t{lead & 0x1Fu} << 6) | (in[1] & 0x3Fu);  // the common case of Latin letters
        return 2;
    }
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char lowest = 0x80;   // the range the second byte must fall in
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        codePoint = kNotUtf8;
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (in + i == end || in[i] < lowest || in[i] > highest) {
            codePoint = kNotUtf8;
            return i;
        }
        value = (value << 6) | (in[i] & 0x3Fu);
        lowest = 0x80;
        highest = 0xBF;
    }
    codePoint = value;
    return length;
}

// The line and column of a place in the converted text, counted only when a
// report needs them: the converted text holds every tab, CR and LF of the
// original, in order.
class PositionCounter {
public:
    explicit PositionCounter(const unsigned char* begin) : counted_(begin) {}

    void CountTo(const unsigned char* to)
    {
        for (; counted_ < to; ++counted_) {
            const unsigned char byte = *counted_;
            if (byte == '\n' && afterCr_) {
                afterCr_ = false;  // the LF of a CR LF
            } else if (byte == '\r' || byte == '\n') {
                ++line;
                column = 0;
                afterCr_ = byte == '\r';
            } else {
                if (byte == '\t')
                    ++column;
                afterCr_ = false;
            }
        }
    }

    std::uint64_t line = 1;
    std::size_t column = 0;

private:
    const unsigned char* counted_;
    bool afterCr_ = false;
};

std::string Hex(std::uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

int Windows1252Byte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < kWindows1252From80To9F.size(); ++i)
        if (kWindows1252From80To9F[i] == codePoint)
            return static_cast<int>(0x80 + i);
    return -1;
}

bool LooksLikeUtf8(std::string_view bytes)
{
    if (bytes.starts_with(kByteOrderMark))
        return true;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + bytes.size();
    bool multiByte = false;
    while ((in = AsciiRunEnd(in, end)) < end) {
        char32_t codePoint = 0;
        in += DecodeSequence(in, end, codePoint);
        if (codePoint == kNotUtf8)
            return false;
        multiByte = true;
    }
    return multiByte;
}

bool FileLooksLikeUtf8(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error))
        return false;
    return LooksLikeUtf8(ReadImportFile(path).View());
}

std::size_t ConvertUtf8ToWindows1252(char* text, std::size_t length,
                                     std::vector<UnconvertibleCharacter>& unconvertible)
{
    auto* const begin = reinterpret_cast<unsigned char*>(text);
    const unsigned char* const end = begin + length;
    const unsigned char* in = begin;
    if (std::string_view(text, length).starts_with(kByteOrderMark))
        in += kByteOrderMark.size();
    // Every sequence becomes one byte at most, so `out` never passes `in`.
    unsigned char* out = begin;
    PositionCounter position(begin);
    while (in < end) {
        if (in - out >= 16 && end - in >= 16) {
            // Far enough behind to copy a whole block: the bytes it copies past the
            // ASCII run land on input already read, and are overwritten next.
            const std::size_t ascii = CopyAsciiBlock(in, out);
            out += ascii;
            in += ascii;
            if (ascii == 16)
                continue;
        } else {
            const unsigned char* const asciiEnd = AsciiRunEnd(in, end);
            const auto ascii = static_cast<std::size_t>(asciiEnd - in);
            if (out != in)
                std::memmove(out, in, ascii);
            out += ascii;
            in = asciiEnd;
            if (in == end)
                break;
        }
        char32_t codePoint = 0;
        const std::size_t size = DecodeSequence(in, end, codePoint);
        const int byte = codePoint == kNotUtf8 ? -1 : Windows1252Byte(codePoint);
        if (byte >= 0) {
            *out++ = static_cast<unsigned char>(byte);
        } else {
            position.CountTo(out);
            unconvertible.push_back({position.line, position.column, codePoint,
                                     std::string(reinterpret_cast<const char*>(in), size)});
            *out++ = '?';
        }
        in += size;
    }
    return static_cast<std::size_t>(out - begin);
}

std::string DescribeUnconvertible(const UnconvertibleCharacter& character, std::string_view where)
{
    std::string text = "Line " + std::to_string(character.line) + ", " + std::string(where) + ": ";
    if (character.codePoint == kNotUtf8) {
        text += character.bytes.size() == 1 ? "byte" : "bytes";
        for (const char byte : character.bytes)
            text += " " + Hex(static_cast<unsigned char>(byte), 2);
        text += " (not UTF-8)";
    } else {
        text += "U+" + Hex(character.codePoint, 4);
        // A control character would only disturb the line it stands in.
        if (character.codePoint >= 0xA0)
            text += " " + character.bytes;
    }
    return text + " replaced by ?";
}

}  // namespace korvel
