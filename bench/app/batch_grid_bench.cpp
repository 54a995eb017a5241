// The work of `korvel-batch --grid` on a file, timed inside the process as
// wizard-import-bench times the wizard's "&Import": the settings of DIR
// loaded, the file imported, the grid printed to /dev/null. Prints the
// milliseconds, so that the two compare without either's start-up.
// usage: batch-grid-bench --folder DIR --file PATH

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "import/import_file.h"
#include "settings/default_values.h"
#include "settings/field_order.h"
#include "settings/settings_file.h"
#include "tools/korvel-batch/grid_output.h"

int main(int argc, char** argv)
{
    if (argc != 5 || std::strcmp(argv[1], "--folder") != 0 || std::strcmp(argv[3], "--file") != 0) {
        std::fprintf(stderr, "usage: batch-grid-bench --folder DIR --file PATH\n");
        return 2;
    }
    using namespace korvel;
    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path settingsFile = SettingsFilePath(argv[2]);
    const FieldOrder order = LoadFieldsOrder(settingsFile);
    DefaultValues defaults;
    LoadDefaultValues(defaults, settingsFile);
    ImportRequest request;
    request.path = argv[4];
    request.decimalSeparator = '.';
    ImportState state;
    ImportFile(state, order, defaults, request, {});
    std::FILE* out = std::fopen("/dev/null", "w");
    batch::WriteGrid(state.grid, out);
    std::fclose(out);
    const auto end = std::chrono::steady_clock::now();
    std::printf("%lld ms for %d rows\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count()),
                state.grid.RowCount() - 1);
    return 0;
}
