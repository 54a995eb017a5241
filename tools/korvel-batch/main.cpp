// korvel-batch: the import without the window, for shops that import unattended.

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch_options.h"
#include "common/error.h"
#include "grid_output.h"
#include "import/import_file.h"
#include "settings/default_values.h"
#include "settings/field_order.h"
#include "settings/settings_file.h"

namespace {

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : executable.parent_path();
}

// The user's locale decimal separator; the number rules themselves never read the locale.
char SystemDecimalSeparator()
{
    std::setlocale(LC_NUMERIC, "");
    const char* point = std::localeconv()->decimal_point;
    const char separator = (point != nullptr && point[0] != '\0') ? point[0] : '.';
    std::setlocale(LC_NUMERIC, "C");
    return separator;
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

    ImportState state;
    std::string failure;
    try {
        const std::filesystem::path folder =
            options.folder.empty() ? ExecutableFolder() : std::filesystem::path(options.folder);
        const std::filesystem::path settingsFile = SettingsFilePath(folder);
        const FieldOrder order = LoadFieldsOrder(settingsFile);
        DefaultValues defaults;
        LoadDefaultValues(defaults, settingsFile);

        ImportRequest request;
        request.path = options.file;
        request.firstLineIsHeader = options.header;
        request.decimalSeparator = options.decimalSeparator.value_or(SystemDecimalSeparator());
        ImportCallbacks callbacks;
        callbacks.fieldError = [](int, int) { std::fprintf(stderr, "%s\n", kFieldErrorMessage.data()); };

        if (ImportFile(state, order, defaults, request, callbacks) == ImportOutcome::NoFileChosen)
            failure = std::string(kNoFileChosenMessage);
    } catch (const Error& e) {
        failure = e.what();
    }
    // A failed import still shows the rows it read, as the wizard's grid would.
    batch::WriteGrid(state.grid, stdout);
    const bool written = std::fflush(stdout) == 0;
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    return written ? 0 : 1;
}
