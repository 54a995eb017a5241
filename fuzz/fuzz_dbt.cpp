// The DBT memo reader on any bytes: the fuzzer's input is the memo file of the
// fixture's valid data file, whose records point at blocks 1 and up.

#include <cstddef>
#include <cstdint>

#include "fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    dbase::MemoryFileLayer files;
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::ReadTableFiles(files, fuzz::Fixture().dbf, input, fuzz::Fixture().mdx);
    return 0;
}
