/*
 * Builds companion file names: the stem is what precedes the last dot, and each letter of the new
 * extension takes the case of the data extension's letter at the same position.
 */
#include "dbase/table_names.h"

#include <cctype>

#include "common/ascii_case.h"

namespace korvel::dbase {

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return EqualIgnoringAsciiCase(a, b);
}

std::string_view StemOf(std::string_view dataFileName)
{
    std::size_t dot = dataFileName.rfind('.');
    return dot == std::string_view::npos ? dataFileName : dataFileName.substr(0, dot);
}

std::string CompanionFileName(std::string_view dataFileName, std::string_view extension)
{
    std::string_view stem = StemOf(dataFileName);
    std::string_view dataExtension = stem.size() < dataFileName.size() ? dataFileName.substr(stem.size() + 1) : "";
    std::string name(stem);
    name += '.';
    for (std::size_t i = 0; i < extension.size(); ++i) {
        auto c = static_cast<unsigned char>(extension[i]);
        // Positions past the data extension, or facing a non-letter, come out lower case: "KV.DB"
        // with "jnl" gives "KV.JNl", and a name without a dot gives an all-lower extension.
        bool upper = i < dataExtension.size() && std::isupper(static_cast<unsigned char>(dataExtension[i]));
        name += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

}  // namespace korvel::dbase
