#pragma once

// UTF-8 import files: telling them from Windows-1252 ones, and rewriting them
// as the Windows-1252 text that the rest of the import reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

enum class TextEncoding {
    Windows1252,  // the bytes are taken as they are
    Utf8,         // converted to Windows-1252 before any value is read
    Auto,         // Utf8 when the content looks like UTF-8, else Windows1252
};

// The characters of the Windows-1252 bytes 0x80 to 0x9F; every other byte is
// the character of its own value. The five bytes that Windows-1252 leaves
// unassigned keep their C1 control characters, as Windows maps them, so that
// such a byte survives the way to a character and back.
inline constexpr std::array<char32_t, 32> kWindows1252From80To9F{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The Windows-1252 byte of a code point, or -1 when it has none.
int Windows1252Byte(char32_t codePoint);

// True when the bytes begin with the UTF-8 byte order mark, or are valid UTF-8
// holding at least one multi-byte sequence. Plain ASCII is not taken for UTF-8:
// it reads the same either way.
bool LooksLikeUtf8(std::string_view bytes);

// LooksLikeUtf8 of an import file's content (up to its first NUL, as the import
// reads it). False for a file that is no regular file (a pipe, a device),
// which is not read: its content would be gone for the import. Throws
// korvel::Error as ReadImportFile does.
bool FileLooksLikeUtf8(const std::string& path);

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// A character the conversion replaced by "?".
struct UnconvertibleCharacter {
    std::uint64_t line = 0;         // the file's line, from 1, as an editor counts
    std::size_t column = 0;         // the tab-separated value of that line, from 0
    char32_t codePoint = kNotUtf8;  // kNotUtf8 for bytes that are no UTF-8
    std::string bytes;              // as they stood in the file

    bool operator==(const UnconvertibleCharacter&) const = default;
};

// Rewrites UTF-8 text as Windows-1252 in place and returns its new length, which
// is never more than `length`. A leading byte order mark is dropped. Every
// character that Windows-1252 has no form for, and every malformed sequence (the
// longest start of a sequence that could still have become valid, or one stray
// byte), becomes one "?" and one entry of `unconvertible`, in file order.
// Lines end at CR LF, LF or CR, as the reader divides them.
std::size_t ConvertUtf8ToWindows1252(char* text, std::size_t length,
                                     std::vector<UnconvertibleCharacter>& unconvertible);

// One line of the report, in UTF-8: "Line 4, Short Desc: U+4E2D 中 replaced by ?",
// or "Line 4, Short Desc: bytes E2 82 (not UTF-8) replaced by ?". `where` names
// the field or the column the character stood in.
std::string DescribeUnconvertible(const UnconvertibleCharacter& character, std::string_view where);

}  // namespace korvel
