#pragma once

// The temporary import table of an export, made from the template "Db-d/KVT.*"
// and kept in memory: the template's three files are copied into an
// in-memory file layer and opened there with the tag CODE, checked against
// the 30 declared columns. No row is stored in it: each grid row is converted
// into its edit buffer, through each column's conversion, and handed from
// there to the price list (merge_pass.h). So a grid row reaches the price
// list in exactly the bytes the import table's layout gives it, and nothing
// of the import table ever lies in the price list's folder.

#include <filesystem>
#include <array>
#include <memory>
#include <string>

#include "dbase/memory_file_layer.h"
#include "dbase/table.h"
#include "import/staging_grid.h"

namespace korvel {

class ImportTable {
public:
    // Copies the template from `templateFolder` (files found whatever their
    // letter case) and opens it; `name` is the path the table's messages give
    // it. Throws korvel::Error: "File not found" for a missing template file,
    // the engine's message for a template that cannot be opened (a missing
    // tag CODE among them), "Field '%s' not found", "Type mismatch ...",
    // "Size mismatch ..." for a column that differs from the declared ones,
    // and a refusal when its tag CODE is not keyed on the column CODE alone.
    ImportTable(dbase::FileLayer& files, const std::filesystem::path& templateFolder,
                const std::filesystem::path& name);

    // Another import table of the same template, made from this one's files
    // in memory (no file is read), for another thread to convert rows with.
    std::unique_ptr<ImportTable> Copy() const;

    dbase::Table& Table() { return *table_; }
    // The name its messages give it.
    std::string Name() const { return name_.string(); }

    // Converts every cell of grid row `row` into a fresh record of the edit
    // buffer, in the order of the import table's columns. Throws the
    // conversion's message ("'%s' is not a valid floating point value", ...).
    void Convert(const StagingGrid& grid, int row, char decimalSeparator);
    // Converts only the code, for the row's key (Table().PendingKey()).
    void ConvertCode(const StagingGrid& grid, int row);

private:
    explicit ImportTable(std::filesystem::path name) : name_(std::move(name)) {}
    // Opens the template's files that memory_ holds and checks them.
    void Open(const std::filesystem::path& templateFolder);

    std::filesystem::path name_;
    dbase::MemoryFileLayer memory_;
    std::unique_ptr<dbase::Table> table_;
    std::array<std::size_t, kFieldCount> positions_{};  // each column of kPriceListColumns in the table's fields
};

}  // namespace korvel
