// The DBF reader on any bytes: the fuzzer's input is the data file; the memo
// file and index beside it are the fixture's.

#include <cstddef>
#include <cstdint>

#include "fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    dbase::MemoryFileLayer files;
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::ReadTableFiles(files, input, fuzz::Fixture().dbt, fuzz::Fixture().mdx);
    return 0;
}
