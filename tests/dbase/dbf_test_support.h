#pragma once

// Helpers of the engine's tests: running the independent readers, and small
// builders.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "common/error.h"
#include "dbase/table.h"
#include "tests/support/test_support.h"

namespace korvel::test {

// A script of tests/dbase/readers run by the system's Python 3 (the one with python3-dbf and python3-dbfread).
inline CommandResult RunPythonReader(const std::string& script, const std::string& arguments)
{
    return RunCommand("/usr/bin/python3 " + std::string(KORVEL_SOURCE_DIR) + "/tests/dbase/readers/" + script + " " +
                      arguments);
}

// A number as the Python dump scripts print it (repr of a float); empty when unset.
inline std::string PythonFloatText(std::optional<double> value)
{
    if (!value)
        return std::string();
    char text[64];
    std::string result(text, std::to_chars(text, text + sizeof text, *value).ptr);
    return result.find('.') == std::string::npos ? result + ".0" : result;
}

inline dbase::ColumnSpec Column(std::string name, char type, std::uint16_t length, std::uint8_t decimals = 0)
{
    return dbase::ColumnSpec{std::move(name), type, length, decimals};
}

}  // namespace korvel::test
