// The MDX reader and writer on any bytes: the fuzzer's input is the production
// index of the fixture's valid data file. Every tag is read; then the table is
// opened for writing and one record appended and one changed, so that the
// tree code that follows damaged pointers while writing is exercised as well.

#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    dbase::MemoryFileLayer files;
    fuzz::ReadTableFiles(files, fuzz::Fixture().dbf, fuzz::Fixture().dbt,
                         std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto table = dbase::Table::Open(files, "/t", "F.dbf", "CODE", dbase::Access::ReadWrite);
        table->Append();
        table->SetText("CODE", "C17");
        table->SetDouble("PRICE", 3.5);
        table->Post();
        table->Edit(1);
        table->SetText("CODE", "ZZ");
        table->SetText("NAME", "changed");
        table->FindByActiveKey();
        table->Post();
        table->Close();
    } catch (const Error&) {
        // Refusing to write through a damaged index is the expected outcome.
    }
    return 0;
}
