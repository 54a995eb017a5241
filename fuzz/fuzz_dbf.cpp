// The DBF reader on any bytes: the fuzzer's input is the data file; the memo
// file and index beside it are the fixture's.

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "fixture.h"
#include "memory_file_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    fuzz::MemoryFileLayer files;
    files.Put("/t/F.dbf", std::string(reinterpret_cast<const char*>(data), size));
    files.Put("/t/F.dbt", fuzz::Fixture().dbt);
    files.Put("/t/F.mdx", fuzz::Fixture().mdx);
    try {
        auto table = dbase::Table::Open(files, "/t", "F.dbf", "", dbase::Access::ReadOnly);
        fuzz::ReadEverything(*table);
    } catch (const Error&) {
        // A damaged file is refused with a message: the expected outcome.
    }
    return 0;
}
