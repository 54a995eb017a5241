#pragma once

// The character set of a table, chosen by its language driver byte (and, at
// level 7, the driver name in the header), and the conversion of text between
// it and the program's Windows-1252.
//
// Conversion is a fixed permutation of the 256 byte values: a character that
// both sets have maps to itself, and the characters only one side has are
// paired in byte order. So a text read from a table and written back, or
// written and read back, always comes out byte for byte as it went in, even
// where a character has no counterpart. A driver this engine does not know
// (including 0, "not set") converts nothing. Objects are immutable and live
// for the whole program; no call throws.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::dbase {

class CodePage {
public:
    // The code page for a table's language driver byte and level-7 driver name
    // (empty below level 7); the name wins when it is known.
    static const CodePage& ForLanguageDriver(std::uint8_t languageDriver, std::string_view driverName = {});

    // The code page number (437, 850, 1252, ...), 0 when text is not converted.
    int Number() const { return number_; }
    // False when every byte stays as it is (Windows-1252 itself, or no conversion).
    bool Converts() const { return converts_; }

    char FromWindows1252(char c) const { return static_cast<char>(toTable_[static_cast<unsigned char>(c)]); }
    char ToWindows1252(char c) const { return static_cast<char>(toWindows_[static_cast<unsigned char>(c)]); }
    std::string FromWindows1252(std::string_view text) const;
    std::string ToWindows1252(std::string_view text) const;

    // Builds the permutation for a code page whose upper half (bytes 0x80-0xFF)
    // holds these Unicode characters (0 for an undefined byte).
    using UpperHalf = std::array<std::uint16_t, 128>;
    CodePage(int number, const UpperHalf* upperHalf);

private:
    int number_;
    bool converts_ = false;
    std::array<std::uint8_t, 256> toTable_{};
    std::array<std::uint8_t, 256> toWindows_{};
};

}  // namespace korvel::dbase
