// A price list of the host product's kind, with columns and tags beyond the 30
// and a deleted record, merged and then read by independent readers (dbfread,
// Perl XBase's dbf_dump and its index walk) and checked by kvtable.

#include <gtest/gtest.h>

#include <sstream>

#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

// The host's kind of price list is the import layout plus three columns of the host's own (text,
// numeric and date) and three more tags besides the code tag.
dbase::TableSpec HostPriceList()
{
    dbase::TableSpec spec = ImportTableSpec();
    spec.columns.push_back({"SUPPLIER", 'C', 12, 0});
    spec.columns.push_back({"STOCK", 'N', 8, 0});
    spec.columns.push_back({"ADDED", 'D', 8, 0});
    spec.tags.push_back({"CATEGORY", "UPPER(CATEGORY)", "", false, false});
    spec.tags.push_back({"PRICE", "BUYPRICE", "", false, false});
    spec.tags.push_back({"ADDED", "ADDED", "", false, true});
    return spec;
}

class HostPriceListMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<Product> seeded;
        for (int i = 0; i < 30; ++i) {
            Product product = MakeProduct("H" + std::to_string(i));
            // Categories alternate between "tools" and "Garden", so the UPPER(CATEGORY) tag has
            // mixed letter case to fold.
            product[FieldIndex(Field::Category)] = i % 2 ? "tools" : "Garden";
            // Buy prices fall from 100.00 to 71.00, so the PRICE tag runs opposite to record
            // order.
            product[FieldIndex(Field::BuyPrice)] = std::to_string(100 - i) + ".00";
            seeded.push_back(product);
        }
        shop_.Seed(seeded);
        // The host's own columns, and a record it deleted (H4).
        auto table = dbase::Table::Open(dbase::RealFileLayer(), shop_.Folder(0), kPriceListTableFile, kCodeTag,
                                        dbase::Access::ReadWrite);
        std::uint32_t deleted = 0;
        // Each seeded record gets its host columns filled in. H4's record number is noted on the
        // way so that it can be marked deleted afterwards.
        for (std::uint32_t record = 1; record <= table->RecordCount(); ++record) {
            if (table->GetText(record, "CODE") == "H4")
                deleted = record;
            table->Edit(record);
            table->SetText("SUPPLIER", "Supplier " + std::to_string(record));
            table->SetInteger("STOCK", static_cast<std::int32_t>(record * 3));
            // The day stays within 1 to 28, so every date is valid. A single digit gets a leading
            // zero to keep the eight-character form: record 8 gives day 9, written 09.
            const std::uint32_t day = record % 28 + 1;
            table->SetText("ADDED", "202401" + std::string(day < 10 ? "0" : "") + std::to_string(day));
            table->Post();
        }
        // MarkDeleted rewrites the file's bytes directly, so the table is closed before it runs.
        table->Close();
        shop_.MarkDeleted(deleted);

        std::vector<Product> imported;
        // Codes 2 and 7 update existing records, 4 matches only the deleted record, and 31 and 32
        // are new: 3 appended and 2 updated.
        for (int i : {2, 4, 7, 31, 32}) {
            Product product = MakeProduct("H" + std::to_string(i));
            product[FieldIndex(Field::Category)] = "Imported";
            product[FieldIndex(Field::BuyPrice)] = std::to_string(i) + ".25";
            imported.push_back(product);
        }
        ExportRequest request = shop_.Request();
        // Replacement is cleared and then set for only category and buy price, so an update
        // changes just those two fields of an existing record.
        request.replace = {};
        request.replace[FieldIndex(Field::Category)] = true;
        request.replace[FieldIndex(Field::BuyPrice)] = true;
        counts_ = ExportToPriceList(MakeGrid(imported), request);
    }

    std::filesystem::path Dbf() const { return shop_.Folder(0) / std::string(kPriceListTableFile); }

    Shop shop_{{"Main"}, HostPriceList()};
    MergeCounts counts_;
};

TEST_F(HostPriceListMerge, UpdatesKeepTheHostsColumnsAppendsLeaveThemEmptyDeletedRecordsStay)
{
    // H4 is deleted, so its row is appended as a new record; the deleted one stays as it was.
    EXPECT_EQ(counts_.added, 3u);
    EXPECT_EQ(counts_.updated, 2u);
    // 27 untouched is the 30 seeded records less the 2 updated and the deleted H4.
    EXPECT_EQ(counts_.untouched, 27u);
    auto table = dbase::Table::Open(dbase::RealFileLayer(), shop_.Folder(0), kPriceListTableFile, kCodeTag,
                                    dbase::Access::ReadOnly);
    // 30 seeded records plus 3 appended.
    ASSERT_EQ(table->RecordCount(), 33u);
    std::map<std::string, std::uint32_t> records;
    for (std::uint32_t record = 1; record <= table->RecordCount(); ++record)
        records[table->GetText(record, "CODE") + (table->IsDeleted(record) ? "*" : "")] = record;
    ASSERT_EQ(records.count("H4*"), 1u);
    EXPECT_EQ(table->GetText(records["H4*"], "CATEGORY"), "Garden");
    EXPECT_EQ(table->GetText(records["H4"], "CATEGORY"), "Imported");
    EXPECT_EQ(table->GetText(records["H2"], "CATEGORY"), "Imported");
    EXPECT_EQ(table->GetText(records["H2"], "BUYPRICE"), "2.2500");
    // The host's columns on an updated record keep what SetUp wrote: the supplier by record number
    // and a stock of three times the record number.
    EXPECT_EQ(table->GetText(records["H2"], "SUPPLIER"), "Supplier " + std::to_string(records["H2"]));
    EXPECT_EQ(table->GetText(records["H2"], "STOCK"), std::to_string(records["H2"] * 3));
    EXPECT_EQ(table->GetText(records["H2"], "PRODUCT"), "Product H2");
    // Appended records follow the 30 seeded ones, so they are records 31 to 33.
    for (std::uint32_t appended : {31u, 32u, 33u}) {
        EXPECT_EQ(table->GetText(appended, "SUPPLIER"), "");
        EXPECT_EQ(table->GetText(appended, "STOCK"), "");
        EXPECT_EQ(table->GetText(appended, "ADDED"), "");
    }
}

TEST_F(HostPriceListMerge, EveryTagStaysTrueForKvtableAndPerlXBase)
{
    KORVEL_SKIP_REST_ON_WINDOWS("kvtable and Perl XBase run as commands");
    const auto check = test::RunCommand(std::string(KORVEL_BINARY_DIR) + "/tools/kvtable/kvtable check " +
                                                  test::Quote(Dbf()));
    EXPECT_EQ(check.status, 0) << check.output;

    const std::string mdx = (shop_.Folder(0) / "Korvtbl.Mdx").string();
    // Each tag is opened for the engine's order and walked by the Perl reader, whose lines end
    // with a record number after the last space. Deleted records are dropped before the two orders
    // are compared.
    for (const char* tag : {"CODE", "CATEGORY", "PRICE", "ADDED"}) {
        SCOPED_TRACE(tag);
        auto table = dbase::Table::Open(dbase::RealFileLayer(), shop_.Folder(0), kPriceListTableFile, tag,
                                        dbase::Access::ReadOnly);
        std::vector<std::uint32_t> perl;
        const auto walk = test::RunCommand("perl " KORVEL_SOURCE_DIR "/tests/dbase/mdx_readers/xbase_index.pl walk " +
                                                     test::Quote(mdx) + " " + tag);
        ASSERT_EQ(walk.status, 0) << walk.output;
        for (const std::string& line : test::Lines(walk.output)) {
            const auto record = static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1)));
            if (!table->IsDeleted(record))
                perl.push_back(record);
        }
        EXPECT_EQ(perl, table->RecordsInOrder());
        // 33 records less the deleted H4.
        EXPECT_EQ(perl.size(), 32u);
    }
}

TEST_F(HostPriceListMerge, DbfreadAndPerlDbfDumpReadWhatTheEngineReads)
{
    auto table = dbase::Table::Open(dbase::RealFileLayer(), shop_.Folder(0), kPriceListTableFile, "",
                                    dbase::Access::ReadOnly);
    std::string codes;
    // Deleted records are left out, so the expected text holds the same records that both readers
    // are checked against.
    for (std::uint32_t record = 1; record <= table->RecordCount(); ++record)
        if (!table->IsDeleted(record))
            codes += table->GetText(record, "CODE") + "|" + table->GetText(record, "CATEGORY") + "|" +
                     table->GetText(record, "SUPPLIER") + "\n";

    // The engine's reading is done before this skip, so it still runs on Windows.
    KORVEL_SKIP_REST_ON_WINDOWS("dbfread and Perl XBase read the table");
    const auto dbfread = test::RunPythonReader("dbfread_dump.py", test::Quote(Dbf()));
    ASSERT_EQ(dbfread.status, 0) << dbfread.output;
    std::string fromDbfread;
    std::istringstream records(dbfread.output);
    // dbfread's output separates records with one control character and fields with another.
    for (std::string record; std::getline(records, record, '\x1e');) {
        std::vector<std::string> fields;
        std::istringstream in(record);
        for (std::string field; std::getline(in, field, '\x1f');)
            fields.push_back(field);
        ASSERT_GE(fields.size(), 31u);
        // Field 30 is SUPPLIER, the first host column after the import layout's thirty.
        fromDbfread += fields[0] + "|" + fields[1] + "|" + fields[30] + "\n";
    }
    EXPECT_EQ(fromDbfread, codes);

    // XBase looks for the memo file by the data file's stem and ".dbt" as it stands; the host's file system
    // ignores letter case, this one does not.
    std::filesystem::create_symlink("Korvtbl.Dbt", shop_.Folder(0) / "Korvtbl.dbt");
    // The three fields are printed with the same '|' separator, so the output must match the
    // engine's text exactly.
    const auto perl = test::RunCommand("dbf_dump --fs '|' --fields CODE,CATEGORY,SUPPLIER " +
                                                 test::Quote(Dbf()));
    ASSERT_EQ(perl.status, 0) << perl.output;
    EXPECT_EQ(perl.output, codes);
}

}  // namespace
}  // namespace korvel
