// kvtable: create, fill, show and check dBASE tables of the engine from the
// command line (templates, demo price lists, test fixtures).

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "common/error.h"
#include "export/price_list_layout.h"
#include "table_layout.h"

namespace {

constexpr std::string_view kVersion = "kvtable 1.0\n";

constexpr std::string_view kHelp = R"(usage:
  kvtable create TABLE --columns "NAME TYPE [WIDTH [DECIMALS]], ..."
                 [--tag NAME=EXPRESSION [--unique] [--descending] [--for CONDITION]]...
                 [--level 3|4|7] [--driver 0xNN]
  kvtable create-template DIR [NAME]
  kvtable load TABLE FILE [--update-by TAG]
  kvtable dump TABLE
  kvtable check TABLE
  kvtable --help | --version

TABLE is the path of the table's .dbf; its .dbt and .mdx lie beside it.

create       makes an empty table. Column types: C text (width 1-254), N and F
             numbers (width 1-20, decimals), L flag, D date, M memo, and at level 7
             I, +, O, @. --unique, --descending and --for apply to the --tag before
             them. Level 4 and language driver 0x57 (Windows-1252) by default.
             Example: --columns "CODE C 25, PRICE N 20 4, OK L, NOTE M"
                      --tag CODE=CODE --tag CAT=UPPER(CATEGORY) --for "PRICE > 0"
create-template
             makes DIR/KVT.Dbf, KVT.Dbt and KVT.Mdx: the empty import table with
             its 30 columns and the tag CODE; with NAME (e.g. Korvtbl.Dbf) an empty
             price list table of the same layout under that name.
load         adds the rows of a tab-delimited FILE: a header line of column names
             (any letter case), then one line per record. In a value \\ \t \n \r and
             \xHH stand for a backslash, tab, LF, CR and any byte; numbers use "."
             (-12.5), flags are T or F, dates YYYYMMDD, an empty value is blank.
             Text is Windows-1252. With --update-by TAG each row updates the first
             record with its key in TAG, or is appended when there is none. All rows
             are loaded or none.
dump         prints the header facts, the columns, every record (tab-separated as
             load reads them, deleted ones marked *) and every tag with its records
             in key order.
check        checks the files (records the header counts and no more, the memo
             file's block size and next-free pointer), every memo, the index's
             structure, and every tag against the records (each record that passes
             the FOR clause found once by its key, deleted ones too; keys in order);
             exits 1 naming the first fault. A journal that an interrupted change
             left is reported first, with what the next open of the table will do
             (undo or complete the change) and how many records it then holds.

Exit status: 0 done, 1 a fault found by check, 2 an error or wrong usage.
)";

// Exits the process with status 2, the status for wrong usage. Because it never returns, the
// lambdas below need no return value after calling it.
[[noreturn]] void UsageError(const std::string& message)
{
    std::cerr << "kvtable: " << message << "\n(kvtable --help shows the usage)\n";
    std::exit(2);
}

// `args` leaves out the program name, so args[0] is the command and args[1] is the table (the
// folder for create-template). Returns the exit status. A korvel::Error thrown by a command
// reaches main instead.
int Run(const std::vector<std::string>& args)
{
    if (args.empty())
        UsageError("no command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kHelp;
        return 0;
    }
    if (command == "--version") {
        std::cout << kVersion;
        return 0;
    }
    // Every command past this point needs args[1], so reading it below is within range.
    if (args.size() < 2)
        UsageError(command + " needs a table");

    if (command == "create") {
        korvel::dbase::TableSpec spec;
        bool haveColumns = false;
        // Options start after the command and the table.
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string& option = args[i];
            // Takes the following argument by advancing i, so the loop's ++i goes past it. For
            // example, --level 7 reads 7, and the next turn looks at the argument after it.
            auto value = [&]() -> const std::string& {
                if (i + 1 >= args.size())
                    UsageError(option + " needs a value");
                return args[++i];
            };
            // --unique, --descending and --for change only the most recent --tag. So in --tag A=X
            // --unique --tag B=Y, only A is unique, and any of these options before the first
            // --tag is an error.
            auto lastTag = [&]() -> korvel::dbase::TagSpec& {
                if (spec.tags.empty())
                    UsageError(option + " must follow a --tag");
                return spec.tags.back();
            };
            if (option == "--columns") {
                // A later --columns replaces the list from an earlier one.
                spec.columns = korvel::kvtable::ParseColumns(value());
                haveColumns = true;
            } else if (option == "--tag") {
                const std::string& tag = value();
                std::size_t equals = tag.find('=');
                // Rejects a missing '=', an empty name (=X) and an empty expression (A=). The
                // split is at the first '=', so A=X=Y gives the name A and the expression X=Y.
                if (equals == std::string::npos || equals == 0 || equals + 1 == tag.size())
                    UsageError("--tag needs NAME=EXPRESSION, got '" + tag + "'");
                // The fields after the name and expression start empty or false until options
                // after this --tag set them.
                spec.tags.push_back({tag.substr(0, equals), tag.substr(equals + 1), "", false, false});
            } else if (option == "--unique") {
                lastTag().unique = true;
            } else if (option == "--descending") {
                lastTag().descending = true;
            } else if (option == "--for") {
                lastTag().forClause = value();
            } else if (option == "--level") {
                const std::string& level = value();
                if (level == "3")
                    spec.level = korvel::dbase::TableLevel::DBase3;
                else if (level == "4")
                    spec.level = korvel::dbase::TableLevel::DBase4;
                else if (level == "7")
                    spec.level = korvel::dbase::TableLevel::DBase7;
                else
                    UsageError("--level takes 3, 4 or 7, got '" + level + "'");
            } else if (option == "--driver") {
                const std::string& driver = value();
                char* end = nullptr;
                // Base 0 accepts decimal, 0x hex or octal with a leading 0, so 0x57 and 87 give
                // the same byte. `*end` makes sure the whole text was a number. The empty check is
                // needed because an empty text gives 0 with `end` already at the terminator. A
                // negative or overflowing value comes back large and fails the 0xFF limit.
                unsigned long byte = std::strtoul(driver.c_str(), &end, 0);
                if (driver.empty() || *end != '\0' || byte > 0xFF)
                    UsageError("--driver takes a byte such as 0x57, got '" + driver + "'");
                spec.languageDriver = static_cast<std::uint8_t>(byte);
            } else {
                UsageError("create: unknown option '" + option + "'");
            }
        }
        // Checked after the loop, so --columns may come anywhere among the options.
        if (!haveColumns)
            UsageError("create needs --columns");
        korvel::kvtable::Create(args[1], spec);
        return 0;
    }
    if (command == "create-template") {
        if (args.size() != 2 && args.size() != 3)
            UsageError("create-template takes a folder and an optional table name");
        // With no NAME, the import table's own file name from price_list_layout.h is used, and the
        // table is built with ImportTableSpec's layout either way.
        const std::string name = args.size() == 3 ? args[2] : std::string(korvel::kImportTableFile);
        korvel::kvtable::Create(std::filesystem::path(args[1]) / name, korvel::ImportTableSpec());
        return 0;
    }
    if (command == "load") {
        std::optional<std::string> updateBy;
        // Only the exact form TABLE FILE --update-by TAG sets a tag. For example, load t f
        // --update-by has four arguments and ends in the usage error.
        if (args.size() == 5 && args[3] == "--update-by")
            updateBy = args[4];
        else if (args.size() != 3)
            UsageError("load takes TABLE FILE [--update-by TAG]");
        korvel::kvtable::Load(args[1], args[2], updateBy, std::cout);
        return 0;
    }
    if (command == "dump") {
        if (args.size() != 2)
            UsageError("dump takes one table");
        korvel::kvtable::Dump(args[1], std::cout);
        return 0;
    }
    if (command == "check") {
        if (args.size() != 2)
            UsageError("check takes one table");
        // A fault found by the check returns 1, which keeps it apart from status 2 for errors and
        // wrong usage.
        if (std::optional<std::string> fault = korvel::kvtable::Check(args[1], std::cout)) {
            std::cout << "FAULT: " << *fault << "\n";
            return 1;
        }
        std::cout << "ok\n";
        return 0;
    }
    // Reached only for an unknown command, and UsageError exits here.
    UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv)
{
    // Only korvel::Error is turned into a message on stderr with status 2.
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const korvel::Error& error) {
        std::cerr << "kvtable: " << error.what() << "\n";
        return 2;
    }
}
