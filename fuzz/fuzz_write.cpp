// The writer on a mutated table: the first byte of the input picks which of the
// fixture's files (data, memo, index, or the journal of a stopped load) the
// rest replaces; then a keyed load runs into the table in one transaction. It
// must end in a clean refusal, or, when the table passed the check before, in a
// table that passes it after; and no file but the table's own may change (a
// journal that does not fit the files is set aside beside them).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/error.h"
#include "dbase/batch_move.h"
#include "dbase/table_check.h"
#include "fixture.h"

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_write: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    if (size == 0)
        return 0;
    const int which = data[0] % 4;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::FixtureFiles files = which == 3 ? fuzz::StoppedFixture() : fuzz::Fixture();
    (which == 0 ? files.dbf : which == 1 ? files.dbt : which == 2 ? files.mdx : files.jnl) = input;

    dbase::MemoryFileLayer disk;
    disk.Put("/t/F.dbf", files.dbf);
    disk.Put("/t/F.dbt", files.dbt);
    disk.Put("/t/F.mdx", files.mdx);
    if (which == 3)
        disk.Put("/t/F.jnl", files.jnl);
    const std::string precious = "not part of the table";
    disk.Put("/t/other.dbf", precious);
    disk.Put("/elsewhere/x", precious);

    std::ostringstream report;
    bool acceptedBefore = false;
    try {
        acceptedBefore = !dbase::CheckTable(disk, "/t", "F.dbf", report);
    } catch (const Error&) {
    }
    bool refused = false;
    try {
        auto table = dbase::Table::Open(disk, "/t", "F.dbf", "CODE", dbase::Access::ReadWrite);
        table->BeginTransaction();
        dbase::AppendOrUpdate(fuzz::LoadRows(), *table, {"CODE", "NAME", "PRICE", "NOTE"});
        table->Commit();
        table->Close();
    } catch (const Error&) {
        refused = true;
    }

    for (const std::filesystem::path& path : disk.Paths()) {
        const std::string name = path.string();
        const bool setAside = name.rfind("/t/F.jnl-", 0) == 0 && name.size() > 6 &&
                              name.compare(name.size() - 6, 6, ".aside") == 0;
        if (name != "/t/F.dbf" && name != "/t/F.dbt" && name != "/t/F.mdx" && name != "/t/F.jnl" &&
            name != "/t/other.dbf" && name != "/elsewhere/x" && !setAside)
            Fail("a file outside the table was made: " + name);
    }
    if (disk.Bytes("/t/other.dbf") != precious || disk.Bytes("/elsewhere/x") != precious)
        Fail("a file outside the table was changed");
    if (acceptedBefore && !refused) {
        std::ostringstream after;
        if (std::optional<std::string> fault = dbase::CheckTable(disk, "/t", "F.dbf", after))
            Fail("the load left a fault in a table that passed the check: " + *fault);
    }
    return 0;
}
