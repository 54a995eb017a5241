/*
 * Holds the settings of one korvel-batch run, as ParseBatchOptions builds them from the command
 * line, together with the version and usage texts. main parses the arguments, prints kUsage or
 * kVersion and stops when help or version is set. Otherwise it hands the options to Run. Run
 * undoes the last export when undoLast is set. Otherwise it imports file, then prints the grid,
 * writes the report and exports when list holds a position. A run with every field left at its
 * default is a plain import in which every field of existing records would be replaced.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "import/text_encoding.h"

namespace korvel::batch {

struct BatchOptions {
    // Run turns an empty folder into ExecutableFolder(), so the default is the executable's own
    // folder rather than the current one.
    std::string folder;          // the program folder; empty: the executable's
    std::string file;            // the import file
    bool header = false;         // first line is column headers
    // When set, Import skips the order saved in KVWIZARD.Cfg and builds the order from the header
    // line of the file it has already read, before the import consumes that text.
    bool orderFromHeader = false;  // take the field order from the header's column names
    // Run resolves this once with SystemDecimalSeparator and passes the same character to both the
    // import and the export.
    std::optional<char> decimalSeparator;  // empty: the system locale's
    TextEncoding encoding = TextEncoding::Windows1252;  // how the file's bytes are read
    // The grid is still printed after an import that failed part-way, but not when the file was
    // refused outright.
    bool grid = false;           // print the staging grid
    // If writing this file fails, the exit status becomes 1 only through its own message when
    // nothing failed before it; an earlier failure's message is kept.
    std::string report;          // write the refused values to this file; empty: none
    // Its presence alone decides whether PrepareExport and Export run; they and the undo read the
    // position through *list.
    std::optional<int> list;     // export into the price list at this position
    // Set aside for the supplied fields when replaceFileFields is set. PrepareExport warns when a
    // replaced field that the file never supplies would overwrite existing products with its
    // default.
    std::array<bool, kFieldCount> replace = AllFields();  // fields updated in existing records
    bool replaceFileFields = false;  // replace exactly the fields the file supplies (--replace file)
    // Acts only when some automatic codes clash with the price list's codes; without it, the clash
    // only produces a warning and the run goes on.
    bool renumberCodes = false;  // number automatic codes after the price list's highest code
    // Export then calls PlanExport instead of ExportToPriceList and prints the counts.
    bool dryRun = false;         // plan the export only
    bool diff = false;           // with dryRun: list every field an update changes
    // Each export or undo gets its own PercentPrinter, so the percent count starts afresh.
    bool progress = false;       // with list: print the export's progress on standard error
    // Run checks this before anything else and returns, so the import, grid, report and export
    // options play no part.
    bool undoLast = false;       // put price list `list` back as before its last export
    // main tests help before version, so with both set only the usage is printed; either one exits
    // with 0 without calling Run.
    bool help = false;
    bool version = false;

    // Constexpr so that it can serve as the default member initializer of replace.
    static constexpr std::array<bool, kFieldCount> AllFields()
    {
        std::array<bool, kFieldCount> all{};
        all.fill(true);
        return all;
    }
};

// Ends in a newline because main writes it with fputs, which adds none.
inline constexpr const char* kVersion = "korvel-batch 1.0\n";

// main writes this to standard output for --help. After an argument error it writes it to standard
// error, following the error's message, and exits with 2.
inline constexpr const char* kUsage =
    "usage: korvel-batch --folder DIR --file PATH [--header [--order-from-header]]\n"
    "                    [--decimal-separator C] [--encoding windows-1252|utf-8|auto]\n"
    "                    [--grid] [--report FILE]\n"
    "                    [--list N [--replace LIST|file] [--renumber-codes]\n"
    "                              [--dry-run [--diff]]]\n"
    "       korvel-batch --folder DIR --undo-last --list N [--progress]\n"
    "       korvel-batch --help | --version\n"
    "\n"
    "  Imports PATH with the field order and default values saved in DIR/KVWIZARD.Cfg.\n"
    "  PATH is opened once (a pipe or a fifo works). A file that is not text, or\n"
    "  in which no line holds a value, is refused. Lines without content (empty,\n"
    "  or only tabs and blanks) are skipped, and lines after a NUL byte, which ends\n"
    "  the content, are not read; both are said on standard error.\n"
    "  DIR is the program folder (default: the folder of this program); it holds\n"
    "  KVWIZARD.Cfg, \"Price Lists\" and the import table template \"Db-d\".\n"
    "\n"
    "  --grid              print the staging grid: one line per data row, the 30 cells\n"
    "                      in catalogue order separated by tabs, each as its status\n"
    "                      digit (0 valid, 1 omitted, 2 invalid), a colon and its text,\n"
    "                      with \\\\, \\r, \\n and \\t escaped\n"
    "  --report FILE       write the values the import refused to FILE: a header\n"
    "                      line, then per value its line in PATH, the field, the\n"
    "                      value (escaped as in the grid) and the reason, separated\n"
    "                      by tabs, lines ended by CR LF\n"
    "  --list N            merge the grid into price list N of \"Price Lists/KVHOST.Cfg\"\n"
    "                      (0 is the folder Default, N the folder \"List N\"): new codes\n"
    "                      are appended, existing codes updated in the replaced fields;\n"
    "                      prints \"Process Finished\". All or nothing: on failure the\n"
    "                      price list stays exactly as it was.\n"
    "  --replace LIST      the fields updated in existing records, as comma-separated\n"
    "                      catalogue indexes 0-29 (default: all 30; empty: none)\n"
    "  --replace file      replace only the fields the file supplies: those that\n"
    "                      took a value from the file on at least one row\n"
    "  --renumber-codes    when rows without a code, numbered 1, 2, ... by the\n"
    "                      import, would update existing products with those\n"
    "                      codes, number them after the highest code of the price\n"
    "                      list from 1 to 128000 instead (past 128000 the numbers\n"
    "                      go on), skipping every code the list or the file holds\n"
    "  --dry-run           with --list: change no file, print\n"
    "                      \"added A, updated U, untouched K\"; when rows with\n"
    "                      automatic codes update existing products, \"updated U\"\n"
    "                      is followed by \" (N by automatic codes)\"\n"
    "  --diff              with --dry-run: then one line per field that an update\n"
    "                      changes: code, column, old value, new value, separated\n"
    "                      by tabs and escaped as in the grid\n"
    "  --progress          with --list: print \"Export N%\" on standard error as the\n"
    "                      export goes on (with --undo-last: \"Undo N%\"). Ctrl-C\n"
    "                      during the export cancels it: the price list stays\n"
    "                      exactly as it was (once the merge is committing, the\n"
    "                      export runs to its end)\n"
    "  --undo-last         put price list N back as it was before its last export\n"
    "                      (each export keeps what its merge overwrote, the newest\n"
    "                      \"Generations\" of section [Import Backups] in\n"
    "                      KVWIZARD.Cfg, 3 by default); refused when the price list\n"
    "                      changed since that export or the backup is damaged\n"
    "  --header            the first line of PATH holds column headers\n"
    "  --order-from-header with --header: the field order of this run comes from the\n"
    "                      header's column names (catalogue captions or table\n"
    "                      column names, whatever their case, blanks and punctuation;\n"
    "                      other columns are skipped, fields not named take their\n"
    "                      defaults) instead of KVWIZARD.Cfg; nothing is saved\n"
    "  --decimal-separator C   the separator of numbers (default: the locale's)\n"
    "  --encoding E        how the file's bytes are read: windows-1252 (default)\n"
    "                      as they are; utf-8 converted to Windows-1252 first;\n"
    "                      auto converted when the file looks like UTF-8 (a byte\n"
    "                      order mark, or valid UTF-8 with multi-byte characters).\n"
    "                      Each character without a Windows-1252 form becomes \"?\"\n"
    "                      and is reported on standard error, one line each\n"
    "\n"
    "  Warnings on standard error, with --list, that leave the exit status as it is:\n"
    "  rows with automatic codes that would update existing products (see\n"
    "  --renumber-codes), and replaced fields that the file does not supply, whose\n"
    "  defaults would overwrite existing products (see --replace file).\n"
    "\n"
    "  Exit status: 0 done; 1 the import, the report or the export failed (the\n"
    "  message is on standard error; a refused file exports nothing); 2 the\n"
    "  arguments are wrong.\n";

// Throws std::invalid_argument with a message for the user on bad arguments.
BatchOptions ParseBatchOptions(const std::vector<std::string>& arguments);

}  // namespace korvel::batch
