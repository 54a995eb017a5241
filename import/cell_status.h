#pragma once

#include <cstdint>

namespace korvel {

// The outcome of one staging grid cell.
enum CellStatus : std::uint8_t {
    csValid = 0,    // the file's value, accepted after normalising
    csOmitted = 1,  // the file gave no value; the default was used
    csInvalid = 2,  // the file's value was refused; the default was used
};

}  // namespace korvel
