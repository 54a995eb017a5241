// The grid filter "only rows with refused or defaulted values" over 200000 rows:
// the rows it keeps are found afresh on every toggle and every import.

#include <benchmark/benchmark.h>

#include "import/defaulted_rows.h"

namespace {

// 200000 data rows; one row in `every` holds a default in its last column, the
// worst place for the scan.
void BM_RowsWithDefaults(benchmark::State& benchmarkState)
{
    const int every = static_cast<int>(benchmarkState.range(0));
    korvel::StagingGrid grid;
    grid.SetRowCount(200001);
    for (int row = 1; row < grid.RowCount(); row += every)
        grid.SetStatus(korvel::StagingGrid::kColumnCount - 1, row, korvel::csInvalid);
    for (auto _ : benchmarkState)
        benchmark::DoNotOptimize(korvel::RowsWithDefaults(grid));
    benchmarkState.SetItemsProcessed(benchmarkState.iterations() * (grid.RowCount() - 1));
}
BENCHMARK(BM_RowsWithDefaults)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
