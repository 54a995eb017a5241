// The cost of UTF-8 import files: telling them apart and converting them, on
// the generated 64000-line file with every "e" written as the two-byte "é",
// beside the whole import of that file as UTF-8 and of its Windows-1252 twin.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/import/generated_import_file.h"
#include "import/import_file.h"
#include "import/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// The two copies of the generated file on disk, and the UTF-8 text kept in memory so that the scan
// and conversion benchmarks time no file reading.
struct BenchFiles {
    std::string windows1252Path;
    std::string utf8Path;
    std::string utf8;
};

const BenchFiles& Files()
{
    // Built once, on the first call from any benchmark; the generated file is then overwritten in
    // place with its Windows-1252 form.
    static const BenchFiles files = [] {
        BenchFiles made;
        const fs::path plain = korvel::bench::GenerateImportFile("korvel_encoding_bench.txt");
        std::ifstream in(plain, std::ios::binary);
        std::string windows1252(std::istreambuf_iterator<char>(in), {});
        // Each 'e' becomes the single byte 0xE9 in the Windows-1252 copy and the two bytes C3 A9
        // in the UTF-8 copy, other bytes staying as they are, so a file of N bytes holding k
        // letters e gives a UTF-8 text of N + k bytes.
        for (char& c : windows1252) {
            if (c == 'e') {
                c = '\xE9';
                made.utf8 += "\xC3\xA9";
            } else {
                made.utf8 += c;
            }
        }
        made.windows1252Path = plain.string();
        std::ofstream(made.windows1252Path, std::ios::binary) << windows1252;
        made.utf8Path = (fs::temp_directory_path() / "korvel_encoding_bench_utf8.txt").string();
        std::ofstream(made.utf8Path, std::ios::binary) << made.utf8;
        return made;
    }();
    return files;
}

void BM_LooksLikeUtf8(benchmark::State& state)
{
    const std::string& utf8 = Files().utf8;
    for (auto _ : state)
        benchmark::DoNotOptimize(korvel::LooksLikeUtf8(utf8));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(utf8.size()));
}
BENCHMARK(BM_LooksLikeUtf8)->Unit(benchmark::kMillisecond);

void BM_ConvertUtf8ToWindows1252(benchmark::State& state)
{
    const std::string& utf8 = Files().utf8;
    std::string text;
    std::vector<korvel::UnconvertibleCharacter> unconvertible;
    for (auto _ : state) {
        // The conversion writes into the buffer it is given, so each run gets a fresh copy of the
        // UTF-8 text, made outside the timed part.
        state.PauseTiming();
        text = utf8;
        state.ResumeTiming();
        benchmark::DoNotOptimize(korvel::ConvertUtf8ToWindows1252(text.data(), text.size(), unconvertible));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(utf8.size()));
}
BENCHMARK(BM_ConvertUtf8ToWindows1252)->Unit(benchmark::kMillisecond);

// The whole import of the file: as UTF-8 (arg 1, detected) or its Windows-1252 twin (arg 0).
void BM_ImportFile(benchmark::State& state)
{
    const korvel::FieldOrder order = korvel::bench::EveryFieldInItsColumn();
    korvel::DefaultValues defaults;
    korvel::ImportRequest request;
    const bool utf8 = state.range(0) == 1;
    request.path = utf8 ? Files().utf8Path : Files().windows1252Path;
    // Auto makes the UTF-8 run pay for detecting the encoding as well as converting it, while the
    // Windows-1252 run names its encoding outright.
    request.encoding = utf8 ? korvel::TextEncoding::Auto : korvel::TextEncoding::Windows1252;
    for (auto _ : state) {
        korvel::ImportState importState;
        korvel::ImportFile(importState, order, defaults, request, {});
        benchmark::DoNotOptimize(importState.grid.RowCount());
    }
    // The bytes per run are the size of the file actually read, so each argument's throughput is
    // measured against its own file size.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(request.path)));
}
BENCHMARK(BM_ImportFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
