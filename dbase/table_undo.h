#pragma once

// Undoing a change that a transaction kept after its commit
// (Table::Commit(KeepChange), kept_change.h): the bytes it overwrote put back
// and each file cut back to its size before it. The undo is a transaction of
// the table's own journal (table_journal.h), so it is all or nothing for every
// reader and after any crash, and its last step retires the kept change and
// makes the change before it undoable in turn: a crash anywhere leaves either
// the change in place and still undoable, or the change undone and gone.
//
// Before a byte changes, the kept journal is read whole and checked (every
// entry's checksum, a commit record, its files are this table's), and so is
// its guard: the table's files must still be exactly as the change left
// them, in size, modification time and every byte it wrote. The undo reads
// the kept journal twice and holds at most a bounded share of it in memory,
// whatever the table's size.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"
#include "dbase/file_layer.h"
#include "dbase/row_progress.h"

namespace korvel::dbase {

// The undo refused, with nothing changed: says why, for the caller to word.
class UndoRefused : public Error {
public:
    enum class Reason { TableChanged, KeptChangeDamaged };
    UndoRefused(Reason reason, const std::string& why) : Error(why), reason_(reason) {}
    Reason WhyRefused() const { return reason_; }

private:
    Reason reason_;
};

// Undoes the change kept at `keptJournal` (relative to the table's folder,
// '/' between parts) on the table `dataFileName` in `folder`. `progress` is
// told the bytes put back of all the bytes to put back. Throws UndoRefused
// (TableChanged: the files are no longer as the change left them;
// KeptChangeDamaged: the kept journal or its guard is missing, damaged or
// another table's), korvel::Error "Table ... is in use" when another writer
// holds the table, or the file layer's error (the table then stays as it
// was, or a crash's journal finishes the undo at the next open).
void UndoKeptChange(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                    const std::string& keptJournal, const RowProgress& progress = {});

// True when the table's files still have the sizes and modification times
// that the guard of the kept change at `keptJournal` recorded (nothing is
// read of them): a change made now follows that one directly.
bool KeptChangeIsLatest(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                        const std::string& keptJournal);

}  // namespace korvel::dbase
