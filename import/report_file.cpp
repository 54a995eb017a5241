/*
 * Writes report bytes unchanged to a file, truncating any old one, and turns any failure into
 * korvel::Error.
 */
#include "import/report_file.h"

#include <fstream>

#include "common/error.h"

namespace korvel {

void WriteReportFile(const std::filesystem::path& path, std::string_view report)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(report.data(), static_cast<std::streamsize>(report.size()));
    // Closing flushes first, so a failed final write is also caught.
    out.close();
    if (!out)
        throw Error("Unable to write to " + path.string());
}

}  // namespace korvel
