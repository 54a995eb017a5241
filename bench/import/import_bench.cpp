// The import core on a generated file of 64000 lines: reading, checking,
// normalising and numbering, as korvel-batch and the wizard run it.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "import/import_file.h"

namespace {

const std::string& ImportFilePath()
{
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "korvel_import_bench.txt";
        const std::string command =
            std::string(KORVEL_BINARY_DIR) + "/bench/import/make-import-file 64000 " + file.string();
        if (std::system(command.c_str()) != 0)
            std::abort();
        return file.string();
    }();
    return path;
}

void BM_ImportFile(benchmark::State& benchmarkState)
{
    korvel::FieldOrder order;
    for (int i = 0; i < korvel::kFieldCount; ++i)
        order.slots.push_back({std::string(korvel::Db_Fields[i].Caption), true});
    korvel::DefaultValues defaults;
    korvel::ImportRequest request;
    request.path = ImportFilePath();
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(request.path));
    for (auto _ : benchmarkState) {
        korvel::ImportState state;
        korvel::ImportFile(state, order, defaults, request, {});
        benchmark::DoNotOptimize(state.grid.RowCount());
    }
    benchmarkState.SetBytesProcessed(benchmarkState.iterations() * bytes);
}
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
