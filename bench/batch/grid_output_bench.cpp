// korvel-batch's printed grid of a generated file of 64000 lines, written to
// /dev/null: the formatting and escaping of 1.92 million cells on two threads.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/import/generated_import_file.h"
#include "import/import_file.h"
#include "tools/korvel-batch/grid_output.h"

namespace {

// Built on the first call and kept in a function-local static for the whole run, so that
// generating, importing and removing the file stay outside the timed loop and happen once, however
// many iterations the benchmark asks for.
const korvel::StagingGrid& ImportedGrid()
{
    static const korvel::ImportState state = [] {
        const std::filesystem::path file = korvel::bench::GenerateImportFile("korvel_grid_output_bench.txt");
        korvel::ImportRequest request;
        request.path = file.string();
        korvel::ImportState imported;
        korvel::ImportFile(imported, korvel::bench::EveryFieldInItsColumn(), korvel::DefaultValues{}, request, {});
        // The file is removed as soon as it is imported; from here on, only the grid held in
        // memory is used.
        std::filesystem::remove(file);
        return imported;
    }();
    return state.grid;
}

void BM_WriteGrid(benchmark::State& benchmarkState)
{
    const korvel::StagingGrid& grid = ImportedGrid();
    // Opened once, outside the loop, so that only the formatting and the writes are timed; with no
    // stream to write to, nothing could be measured.
    std::FILE* out = std::fopen("/dev/null", "wb");
    if (out == nullptr)
        std::abort();
    for (auto _ : benchmarkState)
        korvel::batch::WriteGrid(grid, out);
    std::fclose(out);
    // Counts cells, the grid's rows less one (as batch-grid-bench counts them) times kColumnCount
    // per iteration, so the reported rate reads as cells per second.
    benchmarkState.SetItemsProcessed(benchmarkState.iterations() * (grid.RowCount() - 1) *
                                     korvel::StagingGrid::kColumnCount);
}
BENCHMARK(BM_WriteGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
