#pragma once

// Reading a tab-delimited import file into the staging grid through the field
// order list, with every value checked or replaced by its default, and rows
// without a code numbered at the end.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "import/import_state.h"
#include "import/left_out_lines.h"
#include "import/read_whole_file.h"
#include "import/text_encoding.h"
#include "settings/default_values.h"
#include "settings/field_order.h"

namespace korvel {

inline constexpr std::string_view kNoFileChosenMessage = "You Must First Select a File to Import";
inline constexpr std::string_view kFieldErrorMessage = "Field Error";
inline constexpr std::string_view kNoProductsMessage = "The file holds no products: no line of it holds a value.";

struct ImportRequest {
    std::string path;                 // as chosen; not trimmed
    bool firstLineIsHeader = false;   // skip the file's first line
    char decimalSeparator = '.';      // the locale's
    TextEncoding encoding = TextEncoding::Windows1252;  // Utf8 (or Auto, when the file looks
                                                        // like UTF-8) converts before reading
};

struct ImportCallbacks {
    // Once the file is read: the number of bytes the progress runs up to.
    std::function<void(std::uint64_t total)> started;
    // After each data line: the length of the data lines so far (terminators left out).
    std::function<void(std::uint64_t done)> progress;
    // A slot whose caption is no catalogue caption: once per such slot and line.
    std::function<void(int slot, int row)> fieldError;
    // A character the conversion from UTF-8 replaced by "?", in file order, once
    // the file is read: `where` is the caption of the field whose slot takes
    // that value, or "column N" (from 1) for a value beyond the ticked slots.
    std::function<void(const UnconvertibleCharacter& character, const std::string& where)> unconvertible;
    // Once the lines are read, when lines besides a header made no row: lines
    // without content, or lines after a NUL that ended the content.
    std::function<void(const LeftOutLines& leftOut)> leftOut;
};

enum class ImportOutcome {
    NoFileChosen,  // the path is empty after trimming; nothing read
    NotText,       // the file is plainly no text (kNotTextMessage); row 1 cleared
    NoProducts,    // no line made a row (kNoProductsMessage); row 1 cleared
    Completed,
};

// Imports the file into `state`. Sets MissingCodeCount to 0 and the row count to
// 2 first; then one grid row per data line, overwriting exactly the cells of the
// fields that stand in a slot. A line without content (empty, or only tabs and
// blanks) is no data line: it makes no row, and the refused values keep the
// file's own line numbers. A file whose first block is not text, and a file
// without a data line, fill no row: they leave row 1 empty and valid, as in a
// new grid, so that no earlier import's row can reach an export.
// A pipe or a device is read to its end like a file, and opened once.
// A file read as UTF-8 is converted to Windows-1252 before its lines are read.
// A large file is read on two threads; the callbacks are then called on this
// thread after the lines are read, in the same order and with the same values. Throws korvel::Error when the file cannot be
// opened ("File not found", "File access denied", "Cannot open file %s") or a
// value cannot be held ("Floating point overflow"); the rows read so far then
// stay, the row count includes the row in hand, and no codes are assigned.
// The values refused replace state.refused, on failure those of the rows kept.
ImportOutcome ImportFile(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                         const ImportRequest& request, const ImportCallbacks& callbacks);

// ImportFile on a file already read with ReadImportFile(request.path), for a
// caller that needs its content first (a pipe can be read only once); the
// path is not checked again.
ImportOutcome ImportFileContent(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                                const ImportRequest& request, const ImportCallbacks& callbacks, ImportFileText file);

// A token between double quotes loses them, and every second double quote of
// its inner text is dropped (so "" inside becomes "). Anything else is unchanged.
std::string UnquoteValue(std::string_view token);

}  // namespace korvel
