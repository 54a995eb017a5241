#include "batch_options.h"

#include <stdexcept>

namespace korvel::batch {

BatchOptions ParseBatchOptions(const std::vector<std::string>& arguments)
{
    BatchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--folder") {
            options.folder = value();
        } else if (argument == "--file") {
            options.file = value();
        } else if (argument == "--header") {
            options.header = true;
        } else if (argument == "--decimal-separator") {
            const std::string& separator = value();
            if (separator.size() != 1)
                throw std::invalid_argument("--decimal-separator takes one character");
            options.decimalSeparator = separator[0];
        } else if (argument == "--grid") {
            options.grid = true;
        } else {
            throw std::invalid_argument("unknown argument: " + argument);
        }
    }
    if (!options.grid)
        throw std::invalid_argument("say what to do: --grid");
    return options;
}

}  // namespace korvel::batch
