#pragma once

// How a table's language driver orders index keys. Index keys are raw bytes in
// the table's code page; a tag sorted in another order than the driver's is a
// corrupted index for every other dBASE engine. Only drivers whose order is
// known to be plain unsigned byte order are treated as writable.

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::dbase {

enum class KeyOrder {
    Binary,   // unsigned byte-wise comparison
    Unknown,  // a dictionary order whose weights we do not have
};

// The order of character keys under the driver with this ID (DBF header byte 29).
KeyOrder KeyOrderOfDriver(std::uint8_t languageDriver);

// "language driver 0x58", the way messages name a driver.
std::string LanguageDriverLabel(std::uint8_t languageDriver);

// Why character keys cannot be written under this driver, or empty when they can.
std::optional<std::string> UnknownKeyOrderReason(std::uint8_t languageDriver);

}  // namespace korvel::dbase
