/*
 * Builds a tab-delimited report with a header line, then one CR LF line per refused value in the
 * given order: file line, field caption, escaped value, and reason. SaveRefusedReport hands that
 * whole text to WriteReportFile.
 */
#include "import/refused_report.h"

#include "catalogue/catalogue.h"
#include "common/tab_escape.h"
#include "import/report_file.h"

namespace korvel {

std::string RefusedReport(const std::vector<RefusedValue>& refused)
{
    std::string report = "Line\tField\tValue\tReason\r\n";
    for (const RefusedValue& value : refused) {
        report += std::to_string(value.line);
        report += '\t';
        report += Db_Fields.at(static_cast<std::size_t>(value.field)).Caption;
        report += '\t';
        AppendEscaped(report, value.value);
        report += '\t';
        // The reason is worked out again from the stored field, value and decimal separator.
        report += RefusalReason(value);
        report += "\r\n";
    }
    return report;
}

void SaveRefusedReport(const std::vector<RefusedValue>& refused, const std::filesystem::path& path)
{
    WriteReportFile(path, RefusedReport(refused));
}

}  // namespace korvel
