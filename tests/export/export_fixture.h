#pragma once

// A program folder for export tests: "Price Lists/KVHOST.Cfg" naming price
// lists, a price list table in each listed folder, and the template "Db-d"; plus
// grids of products and reading a price list back through the engine.

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../dbase/dbf_test_support.h"
#include "catalogue/catalogue.h"
#include "dbase/table.h"
#include "export/export.h"
#include "export/price_list_backup.h"
#include "export/price_list_layout.h"
#include "export/price_list_locations.h"
#include "import/staging_grid.h"

namespace korvel::test {

using Product = std::array<std::string, kFieldCount>;  // grid texts in catalogue order

// A product as the import leaves one: every field in its one text form.
inline Product MakeProduct(const std::string& code)
{
    Product product;
    for (int field = 0; field < kFieldCount; ++field) {
        switch (Db_Fields[static_cast<std::size_t>(field)].Kind) {
        case fkText: product[static_cast<std::size_t>(field)] = ""; break;
        case fkInteger: product[static_cast<std::size_t>(field)] = "0"; break;
        case fkBoolean: product[static_cast<std::size_t>(field)] = "FALSE"; break;
        case fkDecimal: product[static_cast<std::size_t>(field)] = "0.00"; break;
        case fkMemo: product[static_cast<std::size_t>(field)] = ""; break;
        }
    }
    product[FieldIndex(Field::Code)] = code;
    product[FieldIndex(Field::Category)] = "Category of " + code;
    product[FieldIndex(Field::ShortDesc)] = "Product " + code;
    product[FieldIndex(Field::BuyPrice)] = "10.50";
    product[FieldIndex(Field::TaxRate)] = "17.50";
    return product;
}

inline StagingGrid MakeGrid(const std::vector<Product>& products)
{
    StagingGrid grid;
    grid.SetRowCount(static_cast<int>(products.size()) + 1);
    for (std::size_t row = 0; row < products.size(); ++row)
        for (int field = 0; field < kFieldCount; ++field)
            grid.SetCell(field, static_cast<int>(row) + 1, products[row][static_cast<std::size_t>(field)]);
    return grid;
}

// One record of a price list: column name to its text as the engine reads it.
using Record = std::map<std::string, std::string>;

class Shop {
public:
    // Price lists named by `names` (List0, List1, ...), each folder with an empty
    // price list table of `spec` (the import table's layout unless given).
    explicit Shop(const std::vector<std::string>& names = {"Main"}, dbase::TableSpec spec = ImportTableSpec())
    {
        std::string configuration = "[Korvels]\r\n";
        for (std::size_t n = 0; n < names.size(); ++n) {
            configuration += "List" + std::to_string(n) + "=" + names[n] + "\r\n";
            std::filesystem::create_directories(Folder(static_cast<int>(n)));
            dbase::Table::Create(dbase::RealFileLayer(), Folder(static_cast<int>(n)), kPriceListTableFile, spec);
        }
        test::WriteBytes(root_.Path() / "Price Lists" / "KVHOST.Cfg", configuration);
        std::filesystem::create_directories(root_.Path() / "Db-d");
        dbase::Table::Create(dbase::RealFileLayer(), root_.Path() / "Db-d", kImportTableFile, ImportTableSpec());
    }

    const std::filesystem::path& Root() const { return root_.Path(); }
    std::filesystem::path Folder(int position) const { return root_.Path() / "Price Lists" / ListFolderName(position); }

    ExportRequest Request(int position = 0) const
    {
        ExportRequest request;
        request.programFolder = Root();
        request.position = position;
        return request;
    }

    // Appends records to price list `position` through the engine, as the host product would.
    void Seed(const std::vector<Product>& products, int position = 0) const
    {
        ExportToPriceList(MakeGrid(products), Request(position));
    }

    std::map<std::string, Record> Read(int position = 0) const
    {
        auto table = dbase::Table::Open(dbase::RealFileLayer(), Folder(position), kPriceListTableFile, kCodeTag,
                                        dbase::Access::ReadOnly);
        std::map<std::string, Record> records;
        for (std::uint32_t record : table->RecordsInOrder()) {
            Record values;
            for (const dbase::FieldDescriptor& field : table->Fields())
                values[field.name] = table->GetText(record, field.name);
            records[values["CODE"]] = values;
        }
        return records;
    }

    // Marks `record` of price list `position` deleted by its flag byte, as the
    // host product does; the engine itself never deletes.
    void MarkDeleted(std::uint32_t record, int position = 0) const
    {
        const std::filesystem::path dbf = Folder(position) / std::string(kPriceListTableFile);
        std::string bytes = test::ReadBytes(dbf);
        const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        const std::size_t recordLength = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        bytes[headerLength + (record - 1) * recordLength] = '*';
        test::WriteBytes(dbf, bytes);
    }

    // The files of the price list's folder with their bytes (the backups' folder left out).
    std::map<std::string, std::string> Files(int position = 0) const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Folder(position)))
            if (!entry.is_directory())
                files[entry.path().filename().string()] = test::ReadBytes(entry.path());
        return files;
    }

    // The backup generations kept for price list `position`, by name in order.
    std::vector<std::string> BackupGenerations(int position = 0) const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry :
             std::filesystem::directory_iterator(Folder(position) / std::string(kBackupsFolderName), ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    test::ScratchFolder root_;
};

}  // namespace korvel::test
