// The keyed append-or-update copy: what it updates, what it appends, in which
// order it reads, how values travel, and where it stops.

#include "dbase/batch_move.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

using test::Column;
using test::ScratchFolder;

// Builds the seven-column layout shared by these tests, with one index tag over CODE. The driver
// byte defaults to 0x57, which the code page test maps to 1252; the code-page test below passes
// 0x01, which maps to 437. NOTE is a memo column, so its stored text is not limited to the width
// of 10.
TableSpec ProductSpec(std::uint8_t driver = 0x57)
{
    TableSpec spec;
    spec.languageDriver = driver;
    spec.columns = {Column("CODE", 'C', 25), Column("NAME", 'C', 20), Column("PRICE", 'N', 20, 4),
                    Column("QTY", 'N', 4),   Column("OK", 'L', 1),    Column("NOTE", 'M', 10),
                    Column("EXTRA", 'C', 10)};
    // The fourth member is false here and true for the NAME tag added in
    // StopsAtAKeyViolationOnAUniqueTag, where it makes a duplicate name fail. This tag is the one
    // AppendOrUpdate looks keys up in whenever a table is opened with tag CODE active.
    spec.tags = {{"CODE", "CODE", "", false, false}};
    return spec;
}

// Only name and type are set; the other members of QueryColumn keep their defaults.
QueryColumn ResultColumn(const std::string& name, LogicalType type)
{
    QueryColumn column;
    column.name = name;
    column.type = type;
    return column;
}

// A query result with CODE, NAME, PRICE, QTY, OK, NOTE as a source.
QueryResult Source(const std::vector<std::vector<Value>>& rows)
{
    // Each row vector gives its values by position in this column order, so a row is CODE, NAME,
    // PRICE, QTY, OK, NOTE. There is no EXTRA column, so EXTRA can never receive a value from
    // these sources.
    return QueryResult({ResultColumn("CODE", LogicalType::String), ResultColumn("NAME", LogicalType::String),
                        ResultColumn("PRICE", LogicalType::Float), ResultColumn("QTY", LogicalType::SmallInt),
                        ResultColumn("OK", LogicalType::Boolean), ResultColumn("NOTE", LogicalType::Memo)},
                       rows);
}

// Each entry maps a source column onto the destination column of the same name. EXTRA is left out,
// so an update keeps its old text and an appended record leaves it blank.
const std::vector<std::string> kMappings = {"CODE=CODE", "NAME=NAME", "PRICE=PRICE", "QTY=QTY", "OK=OK", "NOTE=NOTE"};

// Every test starts from LIST.dbf with four records in the physical order B, A, C, A. The key A
// therefore occurs twice, and the physical order differs from the CODE order, so the tests can
// tell which of the two is updated and in what order records are read.
class KeyedCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        Table::Create(RealFileLayer(), folder.Path(), "LIST.dbf", ProductSpec());
        auto table = Open();
        // Every record gets PRICE 1.25, QTY 7 and OK true, so a field left untouched by a copy
        // reads back as "1.2500", "7" and "T". NOTE and EXTRA carry the code, so each record can
        // be told apart.
        for (const char* code : {"B", "A", "C", "A"}) {
            table->Append();
            table->SetText("CODE", code);
            table->SetText("NAME", std::string("old ") + code);
            table->SetDouble("PRICE", 1.25);
            table->SetInteger("QTY", 7);
            table->SetBool("OK", true);
            table->SetText("NOTE", std::string("old note ") + code);
            table->SetText("EXTRA", std::string("keep ") + code);
            table->Post();
        }
        // The table is closed so that each test and each helper can reopen the file on its own.
        table->Close();
    }

    // The tag defaults to CODE so that the copy has an active index to search. Passing an empty
    // tag opens the table with no active index, which
    // RefusesAMappingThatCannotWorkBeforeWritingAnything uses.
    std::unique_ptr<Table> Open(const std::string& name = "LIST.dbf", const std::string& tag = "CODE")
    {
        return Table::Open(RealFileLayer(), folder.Path(), name, tag, Access::ReadWrite);
    }

    // Every record as "CODE|NAME|PRICE|QTY|OK|NOTE|EXTRA" with numbers as stored.
    std::vector<std::string> Records(const std::string& name = "LIST.dbf")
    {
        // The table is opened with no tag, so record numbers 1 to RecordCount follow the physical
        // order in which records were appended.
        auto table = Table::Open(RealFileLayer(), folder.Path(), name, "", Access::ReadOnly);
        std::vector<std::string> records;
        for (std::uint32_t r = 1; r <= table->RecordCount(); ++r) {
            std::string line;
            for (const char* column : {"CODE", "NAME", "PRICE", "QTY", "OK", "NOTE", "EXTRA"})
                line += (line.empty() ? "" : "|") + table->GetText(r, column);
            records.push_back(line);
        }
        return records;
    }

    // The codes in the order of tag CODE, which must be sorted.
    void ExpectIndexTrue(const std::string& name = "LIST.dbf")
    {
        // The size check makes sure the tag holds exactly one entry per record. The loop then
        // requires that no CODE in tag order is greater than the CODE after it.
        auto table = Table::Open(RealFileLayer(), folder.Path(), name, "CODE", Access::ReadOnly);
        std::vector<std::uint32_t> order = table->Index()->RecordsInOrder("CODE");
        ASSERT_EQ(order.size(), table->RecordCount());
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_LE(table->GetText(order[i - 1], "CODE"), table->GetText(order[i], "CODE"));
    }

    ScratchFolder folder;
};

// Row A matches record 2, the first A in the file, and updates it. Z has no match and is appended.
// "B  " still finds B despite its trailing blanks. That gives 2 updated and 1 appended. The B
// row's monostate values and its empty memo blank the mapped fields. Z's 700-character memo is far
// longer than the NOTE width of 10, and -5 fits the four-character QTY column.
TEST_F(KeyedCopy, UpdatesTheFirstRecordWithTheKeyAndAppendsTheRest)
{
    auto list = Open();
    BatchMoveCounts counts = AppendOrUpdate(Source({{std::string("A"), std::string("new A"), 2.5, std::int32_t{3}, false,
                                                     std::string("line 1\r\nline 2")},
                                                    {std::string("Z"), std::string("new Z"), 9.75, std::int32_t{-5}, true,
                                                     std::string(700, 'z')},
                                                    {std::string("B  "), std::monostate{}, std::monostate{},
                                                     std::monostate{}, std::monostate{}, std::string()}}),
                                            *list, kMappings);
    // The table is closed before Records and ExpectIndexTrue reopen the same file.
    list->Close();
    EXPECT_EQ(counts.appended, 1u);
    EXPECT_EQ(counts.updated, 2u);
    EXPECT_EQ(Records(), (std::vector<std::string>{
                             "B||||?||keep B",  // blanks overwrite ("?" is a blank flag); the unmapped column stays
                             "A|new A|2.5000|3|F|line 1\r\nline 2|keep A",
                             "C|old C|1.2500|7|T|old note C|keep C",
                             "A|old A|1.2500|7|T|old note A|keep A",  // only the first A is updated
                             "Z|new Z|9.7500|-5|T|" + std::string(700, 'z') + "|",
                         }));
    // Both the appended Z and the rewritten keys must leave tag CODE in order.
    ExpectIndexTrue();
}

// KVT.dbf holds Y, A, X in physical order. Because tag CODE is active on it, the copy reads A, X,
// Y. A updates record 2 of the list, and then X and Y are appended in that order. "CODE" alone
// maps a column onto the one of the same name, and "name = NAME" is accepted with lower case and
// spaces around the "=". Unmapped columns of appended records stay blank, and the source's EXTRA
// is not copied.
TEST_F(KeyedCopy, ReadsASourceTableInTheOrderOfItsActiveIndex)
{
    Table::Create(RealFileLayer(), folder.Path(), "KVT.dbf", ProductSpec());
    {
        auto kvt = Open("KVT.dbf");
        for (const char* code : {"Y", "A", "X"}) {
            kvt->Append();
            kvt->SetText("CODE", code);
            kvt->SetText("NAME", std::string("from kvt ") + code);
            kvt->SetText("EXTRA", "not mapped");
            kvt->Post();
        }
        kvt->Close();
    }
    auto kvt = Open("KVT.dbf");
    auto list = Open();
    // Only CODE and NAME are mapped, so the updated A keeps its PRICE, QTY, OK, NOTE and EXTRA, as
    // records[1] shows.
    BatchMoveCounts counts = AppendOrUpdate(*kvt, *list, {"CODE", "name = NAME"});
    list->Close();
    EXPECT_EQ(counts.appended, 2u);
    EXPECT_EQ(counts.updated, 1u);
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1], "A|from kvt A|1.2500|7|T|old note A|keep A");
    EXPECT_EQ(records[4], "X|from kvt X|||?||") << "appended in CODE order: X before Y";
    EXPECT_EQ(records[5], "Y|from kvt Y|||?||");
    ExpectIndexTrue();
}

// DOS.dbf uses driver 0x01, whose code page is 437, while the source strings are in Windows-1252.
// Their bytes must change when stored and come back unchanged on reading, for the memo as well.
// The mappings also join columns of different names, and "Title" and "memo" find TITLE and MEMO
// regardless of case.
TEST_F(KeyedCopy, MapsColumnsOfOtherNamesAndCarriesTextAcrossCodePages)
{
    Table::Create(RealFileLayer(), folder.Path(), "DOS.dbf", ProductSpec(0x01));
    auto dos = Open("DOS.dbf");
    QueryResult source({ResultColumn("PCODE", LogicalType::String), ResultColumn("TITLE", LogicalType::String),
                        ResultColumn("MEMO", LogicalType::Memo)},
                       {{std::string("\xE9t\xE9"), std::string("caf\xE9"), std::string("na\xEFve\r\n\xE0 la")}});
    AppendOrUpdate(source, *dos, {"CODE=PCODE", "NAME=Title", "note=memo"});
    // Offset 1 skips the record's leading deletion-flag byte, so the three bytes read are the
    // start of CODE.
    EXPECT_EQ(dos->RawRecord(1).substr(1, 3), "\x82t\x82") << "stored in code page 437";
    dos->Close();
    auto reopened = Table::Open(RealFileLayer(), folder.Path(), "DOS.dbf", "CODE", Access::ReadOnly);
    EXPECT_EQ(reopened->GetText(1, "NAME"), "caf\xE9");
    EXPECT_EQ(reopened->GetText(1, "NOTE"), "na\xEFve\r\n\xE0 la");
}

// A updates record 2 and N1 is appended. N2's QTY of 12345 has five digits and cannot fit the
// four-character QTY column, so AppendOrUpdate throws there, and N3 is never tried. The throw does
// not undo the rows already moved.
TEST_F(KeyedCopy, StopsAtTheFirstRowThatCannotBeMovedAndKeepsTheRowsBefore)
{
    auto list = Open();
    QueryResult source = Source({{std::string("A"), std::string("moved"), 1.0, std::int32_t{1}, true, std::string()},
                                 {std::string("N1"), std::string("moved"), 2.0, std::int32_t{2}, true, std::string()},
                                 {std::string("N2"), std::string("too big"), 3.0, std::int32_t{12345}, true, std::string()},
                                 {std::string("N3"), std::string("never"), 4.0, std::int32_t{4}, true, std::string()}});
    EXPECT_THROW(AppendOrUpdate(source, *list, kMappings), Error);
    list->Close();
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 5u) << "N1 appended; N2 and N3 not";
    EXPECT_EQ(records[1].substr(0, 8), "A|moved|");
    EXPECT_EQ(records[4].substr(0, 9), "N1|moved|");
    ExpectIndexTrue();
}

// The caller's row callback hears each row after it is moved, and a throw
// from it stops the copy there as a failing row would: the rows before stay.
TEST_F(KeyedCopy, TellsEachMovedRowAndStopsWhereTheCallbackThrows)
{
    QueryResult source = Source({{std::string("A"), std::string("moved"), 1.0, std::int32_t{1}, true, std::string()},
                                 {std::string("N1"), std::string("moved"), 2.0, std::int32_t{2}, true, std::string()},
                                 {std::string("N2"), std::string("never"), 3.0, std::int32_t{3}, true, std::string()}});
    // Each call records its (done, total) pair. done counts the rows moved so far and total is the
    // source's 3 rows, so the copy stops right after N1 has been appended.
    std::vector<std::pair<std::size_t, std::size_t>> told;
    auto list = Open();
    EXPECT_THROW(AppendOrUpdate(source, *list, kMappings,
                                [&told](std::size_t done, std::size_t total) {
                                    told.emplace_back(done, total);
                                    if (done == 2)
                                        throw Error("stopped");
                                }),
                 Error);
    list->Close();
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}}));
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 5u) << "A updated, N1 appended; N2 not";
    EXPECT_EQ(records[1].substr(0, 8), "A|moved|");
    EXPECT_EQ(records[4].substr(0, 9), "N1|moved|");
    ExpectIndexTrue();
}

// UNIQUE.dbf has tag CODE active and adds a unique tag over NAME. The first K1 row is appended.
// The second K1 row updates that same record, so its "same" name collides with nothing and its
// price becomes 1.5. K2 would append a second "same" and fails, so K3 is never reached and one
// record remains.
TEST_F(KeyedCopy, StopsAtAKeyViolationOnAUniqueTag)
{
    TableSpec spec = ProductSpec();
    spec.tags.push_back({"NAME", "NAME", "", true, false});
    Table::Create(RealFileLayer(), folder.Path(), "UNIQUE.dbf", spec);
    auto table = Open("UNIQUE.dbf");
    QueryResult source = Source({{std::string("K1"), std::string("same"), 1.0, std::int32_t{1}, true, std::string()},
                                 {std::string("K1"), std::string("same"), 1.5, std::int32_t{1}, true, std::string()},
                                 {std::string("K2"), std::string("same"), 2.0, std::int32_t{2}, true, std::string()},
                                 {std::string("K3"), std::string("other"), 3.0, std::int32_t{3}, true, std::string()}});
    try {
        AppendOrUpdate(source, *table, kMappings);
        ADD_FAILURE() << "the second 'same' was moved";
    } catch (const Error& error) {
        // The message is matched by substring, so other text around "Key violation" does not
        // matter.
        EXPECT_NE(std::string(error.what()).find("Key violation"), std::string::npos) << error.what();
    }
    table->Close();
    std::vector<std::string> records = Records("UNIQUE.dbf");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].substr(0, 17), "K1|same|1.5000|1|") << "the update of K1 to the same name is no violation";
}

// Each bad mapping list must be refused with its exact message, and the table is reopened for each
// case. The cases are an empty list, a pair with two "=", an empty destination name, an unknown
// destination, an unknown source, a destination mapped twice regardless of case, and a list that
// gives no source for the key field of the active tag.
TEST_F(KeyedCopy, RefusesAMappingThatCannotWorkBeforeWritingAnything)
{
    const std::vector<std::string> before = Records();
    struct Case {
        std::vector<std::string> mappings;
        std::string message;
    };
    const Case cases[] = {
        {{}, "Invalid mapping list: it is empty"},
        {{"CODE=CODE", "NAME=NAME=X"}, "Invalid mapping 'NAME=NAME=X': expected DEST=SRC or NAME"},
        {{"CODE=CODE", "=NAME"}, "Invalid mapping '=NAME': expected DEST=SRC or NAME"},
        {{"CODE=CODE", "COLOUR=NAME"}, "Field 'COLOUR' not found in the destination"},
        {{"CODE=CODE", "NAME=COLOUR"}, "Field 'COLOUR' not found in the source"},
        {{"CODE=CODE", "NAME=NAME", "name=CODE"}, "Invalid mapping 'name=CODE': the field NAME is mapped twice"},
        {{"NAME=NAME", "PRICE"}, "The key field CODE of index tag CODE has no source in the mapping list"},
    };
    QueryResult source = Source({{std::string("NEW"), std::string("x"), 1.0, std::int32_t{1}, true, std::string()}});
    for (const Case& c : cases) {
        auto list = Open();
        try {
            AppendOrUpdate(source, *list, c.mappings);
            ADD_FAILURE() << "copied with " << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // With no active tag the copy has no key to search by, so it throws even with valid mappings.
    auto unindexed = Open("LIST.dbf", "");
    EXPECT_THROW(AppendOrUpdate(source, *unindexed, kMappings), Error);
    unindexed->Close();
    // Nothing may be written by any of the refused calls, so the records must equal the snapshot
    // taken before them.
    EXPECT_EQ(Records(), before);
}

// The tag's key is the expression UPPER(NAME)+CODE over two columns. The first call appends Tea/A.
// In the second call, TEA/A computes the same key as Tea/A and updates that record, while Coffee/A
// computes a different key and is appended.
TEST_F(KeyedCopy, FindsKeysOfAnExpressionOverSeveralColumns)
{
    TableSpec spec = ProductSpec();
    spec.tags = {{"CODENAME", "UPPER(NAME)+CODE", "", false, false}};
    Table::Create(RealFileLayer(), folder.Path(), "EXPR.dbf", spec);
    auto table = Open("EXPR.dbf", "CODENAME");
    AppendOrUpdate(Source({{std::string("A"), std::string("Tea"), 1.0, std::int32_t{1}, true, std::string()}}), *table,
                   kMappings);
    BatchMoveCounts counts = AppendOrUpdate(
        Source({{std::string("A"), std::string("TEA"), 2.0, std::int32_t{2}, true, std::string()},
                {std::string("A"), std::string("Coffee"), 3.0, std::int32_t{3}, true, std::string()}}),
        *table, kMappings);
    EXPECT_EQ(counts.updated, 1u) << "UPPER(NAME)+CODE of TEA/A equals that of Tea/A";
    EXPECT_EQ(counts.appended, 1u);
    EXPECT_EQ(table->RecordCount(), 2u);
}

// A merge of many rows from a table in one transaction, as the export runs
// it: records read ahead in windows, changed bytes written in place, memos
// kept or added. dbfread must read the result as this engine does. (Memos stay
// within one block: dbfread reads 8 bytes past a dBASE IV memo, which the
// dump script can only cut when they are padding.)
TEST_F(KeyedCopy, AMergeOfManyRowsInATransactionReadsTheSameInDbfread)
{
    // Pads the number to five digits, so 6 gives "P00006", and string order of the codes matches
    // their numeric order.
    auto codeOf = [](int n) {
        std::string digits = std::to_string(n);
        return "P" + std::string(5 - digits.size(), '0') + digits;
    };
    {
        auto list = Open();
        // Appends the 600 even numbers from 0 to 1198 after the fixture's four records. The
        // longest note is "note 1198" followed by 398 characters, 407 bytes in all.
        for (int n = 0; n < 1200; n += 2) {
            list->Append();
            list->SetText("CODE", codeOf(n));
            list->SetText("NAME", "old " + std::to_string(n));
            list->SetDouble("PRICE", n * 0.25);
            list->SetInteger("QTY", n % 100);
            list->SetBool("OK", n % 3 == 0);
            list->SetText("NOTE", "note " + std::to_string(n) + std::string(n % 400, 'n'));
            list->SetText("EXTRA", "x" + std::to_string(n));
            list->Post();
        }
    }
    Table::Create(RealFileLayer(), folder.Path(), "KVT.dbf", ProductSpec());
    {
        auto kvt = Open("KVT.dbf");
        // Adds the 400 multiples of 3 below 1200. The 200 that are also multiples of 6 are already
        // in the list and will be updated; the other 200 are odd and will be appended.
        for (int n = 0; n < 1200; n += 3) {  // every other one already in the list
            kvt->Append();
            kvt->SetText("CODE", codeOf(n));
            kvt->SetText("NAME", "new " + std::to_string(n));
            // For example, n = 6 gives a price of 6 * 0.25 + 1 = 2.5, QTY 6, OK false because 6 %
            // 5 is not 0, and a note of "note 6" plus six 'm' characters because 6 % 9 is not 0.
            kvt->SetDouble("PRICE", n * 0.25 + (n % 4 == 0 ? 0 : 1));
            kvt->SetInteger("QTY", n % 100);
            kvt->SetBool("OK", n % 5 == 0);
            kvt->SetText("NOTE", "note " + std::to_string(n) + std::string(n % 400, n % 9 == 0 ? 'n' : 'm'));
            kvt->Post();
        }
    }
    auto kvt = Open("KVT.dbf");
    auto list = Open();
    // The whole merge runs inside one transaction, committed once before the table is closed.
    list->BeginTransaction();
    BatchMoveCounts counts = AppendOrUpdate(*kvt, *list, kMappings);
    list->Commit();
    list->Close();
    EXPECT_EQ(counts.updated, 200u);
    EXPECT_EQ(counts.appended, 200u);
    ExpectIndexTrue();

    // Fields are joined with \x1f and records end in \x1e. Numbers are written with
    // PythonFloatText, so QTY 6 appears as "6.0", as dbfread's dump prints it. A blank OK gives an
    // empty field.
    auto table = Table::Open(RealFileLayer(), folder.Path(), "LIST.dbf", "", Access::ReadOnly);
    std::string expected;
    for (std::uint32_t r = 1; r <= table->RecordCount(); ++r) {
        std::optional<bool> ok = table->GetBool(r, "OK");
        expected += table->GetText(r, "CODE") + '\x1f' + table->GetText(r, "NAME") + '\x1f' +
                    test::PythonFloatText(table->GetDouble(r, "PRICE")) + '\x1f' +
                    test::PythonFloatText(table->GetDouble(r, "QTY")) + '\x1f' + (ok ? (*ok ? "T" : "F") : "") +
                    '\x1f' + table->GetText(r, "NOTE") + '\x1f' + table->GetText(r, "EXTRA") + '\x1e';
    }
    // This is the n = 6 record traced above: the NAME, PRICE, OK and NOTE come from KVT, while
    // EXTRA "x6" is kept from the list.
    EXPECT_NE(expected.find("P00006\x1f" "new 6\x1f" "2.5\x1f" "6.0\x1f" "F\x1f" "note 6mmmmmm\x1f" "x6\x1e"),
              std::string::npos);
    KORVEL_SKIP_REST_ON_WINDOWS("dbfread reads the table");
    auto result = test::RunPythonReader("dbfread_dump.py", test::Quote(folder / "LIST.dbf"));
    ASSERT_EQ(result.status, 0) << result.output;
    // dbfread's dump of the merged file must equal, byte for byte, the text built from the
    // engine's own reading.
    EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace korvel::dbase
