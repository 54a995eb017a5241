// korvel-batch: the import and the export without the window, for shops that
// import unattended.

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_options.h"
#include "common/error.h"
#include "export/export.h"
#include "export/export_progress.h"
#include "export/merge_plan.h"
#include "grid_output.h"
#include "system_settings.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "import/refused_report.h"
#include "settings/default_values.h"
#include "settings/field_order.h"
#include "settings/settings_file.h"

namespace {

// Ctrl-C during the export asks it to stop. The handler only makes the cancel
// request, which is one lock-free atomic and so safe in a signal handler.
korvel::ExportCancel exportCancel;

extern "C" void RequestExportCancel(int)
{
    exportCancel.Request();
}

// While it lives, Ctrl-C cancels the export instead of ending the program at once.
class CancelOnInterrupt {
public:
    CancelOnInterrupt() : previous_(std::signal(SIGINT, RequestExportCancel)) {}
    ~CancelOnInterrupt() { std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_); }
    CancelOnInterrupt(const CancelOnInterrupt&) = delete;
    CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

private:
    using Handler = void (*)(int);
    Handler previous_;
};

// Imports the file into `state` as the wizard's "&Import" does; the failure's message, or empty.
std::string Import(korvel::ImportState& state, const std::filesystem::path& folder,
                   const korvel::batch::BatchOptions& options, char decimalSeparator)
{
    using namespace korvel;
    const std::filesystem::path settingsFile = SettingsFilePath(folder);
    const FieldOrder order = options.orderFromHeader
                                 ? FieldOrderFromHeader(ReadHeaderLine(options.file, options.encoding))
                                 : LoadFieldsOrder(settingsFile);
    DefaultValues defaults;
    LoadDefaultValues(defaults, settingsFile);

    ImportRequest request;
    request.path = options.file;
    request.firstLineIsHeader = options.header;
    request.decimalSeparator = decimalSeparator;
    request.encoding = options.encoding;
    ImportCallbacks callbacks;
    callbacks.fieldError = [](int, int) { std::fprintf(stderr, "%s\n", kFieldErrorMessage.data()); };
    callbacks.unconvertible = [](const UnconvertibleCharacter& character, const std::string& where) {
        std::fprintf(stderr, "%s\n", DescribeUnconvertible(character, where).c_str());
    };
    if (ImportFile(state, order, defaults, request, callbacks) == ImportOutcome::NoFileChosen)
        return std::string(kNoFileChosenMessage);
    return {};
}

// Prints the share of an export or undo done, each whole percent once.
std::function<void(const korvel::ExportProgress&)> PercentPrinter(const char* what)
{
    return [what, shown = -1](const korvel::ExportProgress& progress) mutable {
        const int percent = korvel::ExportPercent(progress);
        if (percent != shown)
            std::fprintf(stderr, "%s %d%%\n", what, percent);
        shown = percent;
    };
}

// Merges the grid into the chosen price list (or plans it); what to print.
std::string Export(const korvel::StagingGrid& grid, const std::filesystem::path& folder,
                   const korvel::batch::BatchOptions& options, char decimalSeparator)
{
    using namespace korvel;
    ExportRequest request;
    request.programFolder = folder;
    request.position = *options.list;
    request.replace = options.replace;
    request.decimalSeparator = decimalSeparator;
    request.backupGenerations = ReadBackupGenerations(SettingsFilePath(folder));
    if (!options.dryRun) {
        ExportMonitor monitor;
        monitor.cancel = &exportCancel;
        if (options.progress)
            monitor.progress = PercentPrinter("Export");
        const CancelOnInterrupt interrupt;
        ExportToPriceList(grid, request, dbase::RealFileLayer(), monitor);
        return std::string(kProcessFinishedMessage) + "\n";
    }
    // The changes are written as they are found, not kept as a list.
    std::string changes;
    const auto changed = [&changes](const FieldChange& change) {
        changes += batch::EscapeText(change.code) + "\t" + change.column + "\t" + batch::EscapeText(change.before) +
                   "\t" + batch::EscapeText(change.after) + "\n";
    };
    // Without --diff the changes are only counted, never kept.
    const std::function<void(const FieldChange&)> countOnly = [](const FieldChange&) {};
    const MergePlan plan = PlanExport(grid, request, nullptr,
                                      options.diff ? std::function<void(const FieldChange&)>(changed) : countOnly);
    return "added " + std::to_string(plan.counts.added) + ", updated " + std::to_string(plan.counts.updated) +
           ", untouched " + std::to_string(plan.counts.untouched) + "\n" + changes;
}

int Run(const korvel::batch::BatchOptions& options)
{
    using namespace korvel;
    const std::filesystem::path folder =
        options.folder.empty() ? korvel::batch::ExecutableFolder() : std::filesystem::path(options.folder);
    if (options.undoLast) {
        try {
            ExportMonitor monitor;
            if (options.progress)
                monitor.progress = PercentPrinter("Undo");
            UndoLastExport(folder, *options.list, dbase::RealFileLayer(), monitor);
        } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        std::puts("Last export undone");
        return 0;
    }
    const char decimalSeparator = options.decimalSeparator.value_or(korvel::batch::SystemDecimalSeparator());

    ImportState state;
    std::string failure;
    try {
        failure = Import(state, folder, options, decimalSeparator);
    } catch (const Error& e) {
        failure = e.what();
    }
    // A failed import still shows the rows it read, as the wizard's grid would.
    if (options.grid)
        batch::WriteGrid(state.grid, stdout);
    // Like the grid, the list covers the rows a failed import kept.
    if (!options.report.empty()) {
        try {
            SaveRefusedReport(state.refused, options.report);
        } catch (const Error& e) {
            if (failure.empty())
                failure = e.what();
        }
    }
    if (failure.empty() && options.list) {
        try {
            const std::string report = Export(state.grid, folder, options, decimalSeparator);
            std::fputs(report.c_str(), stdout);
        } catch (const Error& e) {
            failure = e.what();
        }
    }
    const bool written = std::fflush(stdout) == 0;
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "korvel-batch: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace korvel;
    batch::BatchOptions options;
    try {
        options = batch::ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "korvel-batch: %s\n%s", e.what(), batch::kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(batch::kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(batch::kVersion, stdout);
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "korvel-batch: not enough memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-batch: %s\n", e.what());
    }
    return 1;
}
