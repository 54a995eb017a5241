#pragma once

#include <cstdint>
#include <string>

namespace korvel::dbase {

// One column of a DBF table as its header describes it.
struct FieldDescriptor {
    std::string name;          // as stored, upper case, without the NUL padding
    char type = 'C';           // 'C','N','F','L','D','M', level 7 'I','O','+','@', binary 'B','G', ...
    std::uint16_t length = 0;  // bytes in the record
    std::uint8_t decimals = 0;
    std::uint32_t offset = 0;  // from the start of the record; byte 0 is the deletion flag
};

}  // namespace korvel::dbase
