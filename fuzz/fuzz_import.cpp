// The import file reader on any bytes, checked against the plain reference
// path: the first bytes of the input choose the field order, the header flag,
// the decimal separator and whether the file is read as UTF-8, the rest is the
// file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalogue/catalogue.h"
#include "import/text_encoding.h"
#include "tests/import/reference_import.h"

namespace {

const std::string& ScratchFile()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("korvel_fuzz_import_" + std::to_string(::getpid()))).string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t slotCount = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % 40;
    if (input.size() < 2 + slotCount)
        return 0;
    const unsigned char options = static_cast<unsigned char>(input[1]);
    FieldOrder order;
    for (std::size_t i = 0; i < slotCount; ++i) {
        const auto byte = static_cast<unsigned char>(input[2 + i]);
        const std::size_t entry = byte % 32;  // 31 is no caption of the catalogue
        order.slots.push_back({entry < Db_Fields.size() ? std::string(Db_Fields[entry].Caption) : "code",
                               (byte & 0x80) == 0});
    }
    DefaultValues defaults;
    if (options & 4) {
        defaults.Buy = "x";
        defaults.LongDesc = std::string(3000, 'L');
        defaults.NShip = -1;
    }
    const std::string file = input.substr(2 + slotCount);
    const bool utf8 = (options & 8) != 0;
    ImportRequest request;
    request.path = ScratchFile();
    request.firstLineIsHeader = (options & 1) != 0;
    request.decimalSeparator = (options & 2) != 0 ? ',' : '.';
    request.encoding = utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc) << file;
    ImportState expected;
    const test::ImportReport expectedReport = test::ReferenceImport(expected, order, defaults, request);

    ImportState actual;
    const test::ImportReport actualReport = test::RunImportFile(actual, order, defaults, request);
    if (!(actualReport == expectedReport) ||
        !test::FirstDifference(actual, expected, expected.grid.RowCount()).empty())
        std::abort();
    return 0;
}
