// The import core on a generated file of 64000 lines: reading, checking,
// normalising and numbering, as korvel-batch and the wizard run it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/import/generated_import_file.h"
#include "import/import_file.h"

namespace {

const std::string& ImportFilePath()
{
    static const std::string path = korvel::bench::GenerateImportFile("korvel_import_bench.txt").string();
    return path;
}

void BM_ImportFile(benchmark::State& benchmarkState)
{
    const korvel::FieldOrder order = korvel::bench::EveryFieldInItsColumn();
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
