// korvel-batch: the import and the export without the window, for shops that
// import unattended.

#include <array>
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
#include "common/tab_escape.h"
#include "export/export.h"
#include "export/export_progress.h"
#include "export/merge_plan.h"
#include "export/price_list_codes.h"
#include "grid_output.h"
#include "system_settings.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "import/read_whole_file.h"
#include "import/supplied_fields.h"
#include "import/refused_report.h"
#include "import/text_file_check.h"
#include "common/trim.h"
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

// What an import left: the failure's message, or empty; and whether it filled
// rows, which a failure part-way does and a refused file does not.
struct ImportResult {
    std::string failure;
    bool filledRows = true;
};

// Imports the file into `state` as the wizard's "&Import" does. The file is opened once: a fifo or a pipe can be read only once, also with
// --order-from-header, which needs its first line before the import.
ImportResult Import(korvel::ImportState& state, const std::filesystem::path& folder,
                   const korvel::batch::BatchOptions& options, char decimalSeparator)
{
    using namespace korvel;
    const std::filesystem::path settingsFile = SettingsFilePath(folder);
    FieldOrder order = options.orderFromHeader ? FieldOrder{} : LoadFieldsOrder(settingsFile);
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
    callbacks.leftOut = [](const LeftOutLines& leftOut) {
        for (const std::string& sentence : DescribeLeftOutLines(leftOut))
            std::fprintf(stderr, "%s\n", sentence.c_str());
    };
    if (TrimControlAndBlanks(request.path).empty())
        return {std::string(kNoFileChosenMessage), false};
    ImportFileText file = ReadImportFile(request.path);
    if (options.orderFromHeader)
        order = FieldOrderFromHeader(HeaderLine(file.View(), options.encoding));
    switch (ImportFileContent(state, order, defaults, request, callbacks, std::move(file))) {
    case ImportOutcome::NotText:
        return {std::string(kNotTextMessage), false};
    case ImportOutcome::NoProducts:
        return {std::string(kNoProductsMessage), false};
    case ImportOutcome::NoFileChosen:
    case ImportOutcome::Completed:
        break;
    }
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

// What the export would overwrite without a word, told before it runs: rows
// numbered by the import that would update products with the same codes
// (renumbered with --renumber-codes), and replaced fields that the file does
// not supply, whose defaults would overwrite existing products. Returns the
// fields to replace (the file's with --replace file).
std::array<bool, korvel::kFieldCount> PrepareExport(korvel::StagingGrid& grid, const std::filesystem::path& folder,
                                                    const korvel::batch::BatchOptions& options)
{
    using namespace korvel;
    const ProductCodes existing = ReadPriceListCodes(folder, *options.list);
    if (const std::size_t clashes = CountAutomaticCodesAmong(grid, existing); clashes > 0) {
        if (options.renumberCodes)
            RenumberAutomaticCodes(grid, existing);
        else
            std::fprintf(stderr,
                         "korvel-batch: warning: %zu rows without a code, numbered by the import, would update "
                         "existing products with the same codes; --renumber-codes numbers them from %llu, after "
                         "the highest code of the price list\n",
                         clashes, static_cast<unsigned long long>(FirstNumberAfterCodes(existing)));
    }
    const std::array<bool, kFieldCount> supplied = SuppliedFields(grid);
    const std::array<bool, kFieldCount> replace = options.replaceFileFields ? supplied : options.replace;
    const std::vector<int> defaultOnly = DefaultOnlyReplacedFields(supplied, replace);
    if (const std::size_t updating = CountRowsWithCodesAmong(grid, existing); updating > 0 && !defaultOnly.empty()) {
        std::string captions;
        for (const int field : defaultOnly)
            captions += (captions.empty() ? "" : ", ") + std::string(Db_Fields[static_cast<std::size_t>(field)].Caption);
        std::fprintf(stderr,
                     "korvel-batch: warning: %zu rows update existing products, whose values of fields the file "
                     "does not supply would be replaced by the defaults: %s; --replace file replaces only the "
                     "file's fields\n",
                     updating, captions.c_str());
    }
    return replace;
}

// Merges the grid into the chosen price list (or plans it); what to print.
std::string Export(const korvel::StagingGrid& grid, const std::array<bool, korvel::kFieldCount>& replace,
                   const std::filesystem::path& folder, const korvel::batch::BatchOptions& options,
                   char decimalSeparator)
{
    using namespace korvel;
    ExportRequest request;
    request.programFolder = folder;
    request.position = *options.list;
    request.replace = replace;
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
        changes += EscapeText(change.code) + "\t" + change.column + "\t" + EscapeText(change.before) +
                   "\t" + EscapeText(change.after) + "\n";
    };
    // Without --diff the changes are only counted, never kept.
    const std::function<void(const FieldChange&)> countOnly = [](const FieldChange&) {};
    const MergePlan plan = PlanExport(grid, request, nullptr,
                                      options.diff ? std::function<void(const FieldChange&)>(changed) : countOnly);
    const std::string automatic =
        plan.automaticCodeUpdates > 0 ? " (" + std::to_string(plan.automaticCodeUpdates) + " by automatic codes)" : "";
    return "added " + std::to_string(plan.counts.added) + ", updated " + std::to_string(plan.counts.updated) +
           automatic + ", untouched " + std::to_string(plan.counts.untouched) + "\n" + changes;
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
    bool filledRows = true;
    try {
        const ImportResult result = Import(state, folder, options, decimalSeparator);
        failure = result.failure;
        filledRows = result.filledRows;
    } catch (const Error& e) {
        failure = e.what();
    }
    std::array<bool, kFieldCount> replace = options.replace;
    if (failure.empty() && options.list) {
        try {
            replace = PrepareExport(state.grid, folder, options);
        } catch (const Error& e) {
            failure = e.what();
        }
    }
    // A failed import still shows the rows it read, as the wizard's grid would.
    if (options.grid && filledRows)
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
            const std::string report = Export(state.grid, replace, folder, options, decimalSeparator);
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
