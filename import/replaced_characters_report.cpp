#include "import/replaced_characters_report.h"

#include <fstream>

#include "common/error.h"

namespace korvel {

std::string ReplacedCharactersReport(const std::vector<std::string>& lines)
{
    std::string report;
    for (const std::string& line : lines)
        report += line + "\r\n";
    return report;
}

void SaveReplacedCharactersReport(const std::vector<std::string>& lines, const std::filesystem::path& path)
{
    const std::string report = ReplacedCharactersReport(lines);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(report.data(), static_cast<std::streamsize>(report.size()));
    out.close();
    if (!out)
        throw Error("Unable to write to " + path.string());
}

}  // namespace korvel
