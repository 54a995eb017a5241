#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvel::batch {

struct BatchOptions {
    std::string folder;          // the program folder; empty: the executable's
    std::string file;            // the import file
    bool header = false;         // first line is column headers
    std::optional<char> decimalSeparator;  // empty: the system locale's
    bool grid = false;           // print the staging grid
};

inline constexpr const char* kUsage =
    "usage: korvel-batch --folder DIR --file PATH [--header] [--decimal-separator C] --grid\n"
    "  Imports PATH with the field order and default values saved in DIR/KVWIZARD.Cfg\n"
    "  and prints the staging grid: one line per data row, the 30 cells in catalogue\n"
    "  order separated by tabs, each as its status digit (0 valid, 1 omitted, 2 invalid),\n"
    "  a colon and its text, with \\\\, \\r, \\n and \\t escaped.\n";

// Throws std::invalid_argument with a message for the user on bad arguments.
BatchOptions ParseBatchOptions(const std::vector<std::string>& arguments);

}  // namespace korvel::batch
