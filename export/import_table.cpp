/*
 * Builds the in-memory import table. The constructor copies each template file, found whatever its
 * letter case, into the memory layer and opens it there. Copy duplicates those bytes for another
 * thread without reading disk. Open checks the declared columns, records where each price list
 * column sits, and refuses a CODE tag keyed on anything else. Convert and ConvertCode only fill
 * the edit buffer and never post a record.
 */
#include "export/import_table.h"

#include "common/ascii_case.h"
#include "common/error.h"
#include "dbase/query_names.h"
#include "export/cell_conversions.h"
#include "export/copy_table_file.h"
#include "export/price_list_layout.h"

namespace korvel {

ImportTable::ImportTable(dbase::FileLayer& files, const std::filesystem::path& templateFolder,
                         const std::filesystem::path& name)
    : name_(name)
{
    const std::filesystem::path folder = name.parent_path();
    for (std::string_view file : kImportTableFiles) {
        const std::optional<std::filesystem::path> source = dbase::FindFileIgnoringCase(files, templateFolder, file);
        // A file the case-insensitive search misses is still looked up by its exact name, so
        // CopyTableFile throws "File not found" for it.
        CopyTableFile(files, source.value_or(templateFolder / std::string(file)), memory_, folder / std::string(file));
    }
    Open(templateFolder);
}

std::unique_ptr<ImportTable> ImportTable::Copy() const
{
    // The private constructor sets only the name; the memory layer must be filled before Open,
    // which reads its files.
    std::unique_ptr<ImportTable> copy(new ImportTable(name_));
    for (const std::filesystem::path& path : memory_.Paths())
        copy->memory_.Put(path, memory_.Bytes(path));
    copy->Open(name_.parent_path());
    return copy;
}

void ImportTable::Open(const std::filesystem::path& templateFolder)
{
    table_ = dbase::Table::Open(memory_, name_.parent_path(), name_.filename().string(), kCodeTag,
                                dbase::Access::ReadWrite);
    table_->CheckDeclaredColumns(DeclaredImportColumns());
    for (std::size_t i = 0; i < kPriceListColumns.size(); ++i)
        positions_[i] = dbase::FindFieldIgnoringCase(table_->Fields(), kPriceListColumns[i].name).value();

    // Rows are ordered by the key of the tag CODE as the import table would hold them; that is their code.
    for (const dbase::TagInfo& tag : table_->Index()->Tags())
        if (EqualIgnoringAsciiCase(tag.name, kCodeTag) &&
            (!EqualIgnoringAsciiCase(tag.expression, "CODE") || !tag.forClause.empty()))
            throw Error("The import table template in " + templateFolder.string() + " has the tag CODE keyed on " +
                        tag.expression + (tag.forClause.empty() ? "" : " FOR " + tag.forClause) +
                        "; it must be keyed on the column CODE alone");
}

void ImportTable::Convert(const StagingGrid& grid, int row, char decimalSeparator)
{
    dbase::Table& table = *table_;
    // Cancel drops any record left in the edit buffer by an earlier conversion, including one that
    // threw halfway, before a fresh record is appended.
    table.Cancel();
    table.Append();
    for (std::size_t i = 0; i < kPriceListColumns.size(); ++i) {
        const PriceListColumn& column = kPriceListColumns[i];
        const std::string_view text = grid.Cell(FieldIndex(column.field), row);
        switch (column.conversion) {
        case CellConversion::Text: table.SetText(positions_[i], text); break;
        case CellConversion::Decimal:
            table.SetDouble(positions_[i], static_cast<double>(TextToDecimal(text, decimalSeparator)));
            break;
        case CellConversion::TaxFactor:
            // Tax factor columns are not stored as the decimal typed; the parsed value goes
            // through TaxFactor first.
            table.SetDouble(positions_[i], TaxFactor(TextToDecimal(text, decimalSeparator)));
            break;
        case CellConversion::Whole: table.SetInteger(positions_[i], TextToWhole(text)); break;
        case CellConversion::Flag: table.SetBool(positions_[i], IsTrueText(text)); break;
        }
    }
}

void ImportTable::ConvertCode(const StagingGrid& grid, int row)
{
    // Only the code is set; the other fields keep whatever Append leaves, since only the row's key
    // is wanted.
    table_->Cancel();
    table_->Append();
    table_->SetText(positions_[0], grid.Cell(FieldIndex(Field::Code), row));
}

}  // namespace korvel
