// The DBT memo reader on any bytes: the fuzzer's input is the memo file of the
// fixture's valid data file, whose records point at blocks 1 and up.

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "fixture.h"
#include "memory_file_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    fuzz::MemoryFileLayer files;
    files.Put("/t/F.dbf", fuzz::Fixture().dbf);
    files.Put("/t/F.dbt", std::string(reinterpret_cast<const char*>(data), size));
    files.Put("/t/F.mdx", fuzz::Fixture().mdx);
    try {
        auto table = dbase::Table::Open(files, "/t", "F.dbf", "", dbase::Access::ReadOnly);
        fuzz::ReadEverything(*table);
    } catch (const Error&) {
        // A damaged memo is refused with a message: the expected outcome.
    }
    return 0;
}
