#include "import/refused_report.h"

#include "catalogue/catalogue.h"
#include "import/report_file.h"

namespace korvel {
namespace {

// Keeps a value on its one line and in its one column.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

}  // namespace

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
