#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

// The one exception type of the core. Its message is the text the user sees,
// worded exactly as the program shows it ("Cannot open file %s" with the name
// filled in, "Unable to write to %s", ...). Refusals that are part of the data
// flow (a value replaced by its default) are not exceptions.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace korvel
