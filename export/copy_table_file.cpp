/*
 * Copies a file from one file layer to another in 2048-byte chunks, reading and writing each chunk
 * at the same offset until a read returns zero bytes.
 */
#include "export/copy_table_file.h"

#include <array>
#include <cstdint>

#include "common/error.h"

namespace korvel {

void CopyTableFile(dbase::FileLayer& sourceFiles, const std::filesystem::path& source,
                   dbase::FileLayer& destinationFiles, const std::filesystem::path& destination)
{
    if (!sourceFiles.Exists(source))
        throw Error("File not found");
    const std::unique_ptr<dbase::File> from = sourceFiles.Open(source, dbase::OpenMode::ReadOnly);
    const std::unique_ptr<dbase::File> to = destinationFiles.Open(destination, dbase::OpenMode::CreateTruncate);
    std::array<char, 2048> buffer;
    std::uint64_t offset = 0;
    // A zero-byte read ends the loop, so an empty source leaves the destination created and empty.
    while (const std::size_t read = from->ReadAt(offset, buffer.data(), buffer.size())) {
        to->WriteAt(offset, buffer.data(), read);
        offset += read;
    }
}

}  // namespace korvel
