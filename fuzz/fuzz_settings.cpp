// The settings file reader on any bytes: the field order and the default values
// are loaded from it, and a key written into it must read back while every
// other readable key keeps its value.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/default_values.h"
#include "settings/field_order.h"
#include "settings/ini_file.h"

namespace {

const std::filesystem::path& ScratchFile()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("korvel_fuzz_settings_" + std::to_string(::getpid()) + ".Cfg");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace korvel;
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const FieldOrder order = LoadFieldsOrder(ScratchFile());
    // Each slot key of the file vouches for at most that many slots more.
    if (order.slots.size() > static_cast<std::size_t>(kFieldOrderSlotsWithoutKeys) * (1 + size))
        std::abort();
    DefaultValues before;
    LoadDefaultValues(before, ScratchFile());

    IniFile ini(ScratchFile());
    ini.WriteString("Defs", "Cat", "written");
    if (IniFile(ScratchFile()).ReadString("Defs", "Cat", "") != "written")
        std::abort();
    DefaultValues after;
    LoadDefaultValues(after, ScratchFile());
    after.Cat = before.Cat;
    if (!(after == before))
        std::abort();
    return 0;
}
