/*
 * Joins the lines into one report, each ended by CR LF, and saves it with WriteReportFile.
 */
#include "import/replaced_characters_report.h"

#include "import/report_file.h"

namespace korvel {

std::string ReplacedCharactersReport(const std::vector<std::string>& lines)
{
    std::string report;
    // An empty list gives an empty report, so an empty file is saved.
    for (const std::string& line : lines)
        report += line + "\r\n";
    return report;
}

void SaveReplacedCharactersReport(const std::vector<std::string>& lines, const std::filesystem::path& path)
{
    WriteReportFile(path, ReplacedCharactersReport(lines));
}

}  // namespace korvel
