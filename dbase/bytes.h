#pragma once

// Little-endian integers in file bytes: the byte-level helpers every file
// format of the engine shares. Internal to the engine.

#include <cstdint>
#include <string_view>

namespace korvel::dbase {

inline std::uint16_t ReadU16(const char* p)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

inline std::uint32_t ReadU32(const char* p)
{
    return static_cast<std::uint32_t>(ReadU16(p)) | static_cast<std::uint32_t>(ReadU16(p + 2)) << 16;
}

inline void PutU16(char* p, std::uint16_t value)
{
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>(value >> 8);
}

inline void PutU32(char* p, std::uint32_t value)
{
    PutU16(p, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace korvel::dbase
