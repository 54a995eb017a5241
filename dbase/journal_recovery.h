#pragma once

// What the next open does with a journal that a crash left beside a table
// (table_journal.h has the steps of a transaction, journal_format.h the
// bytes). Internal to the engine.
//
// The table is shared with another engine that knows nothing of the journal,
// so a journal is played only over files that are still as the interrupted
// change left them:
//   - Before its commit point nothing inside the files' old sizes was
//     written, only past their ends. When each file still has its old first
//     bytes (its header, which another engine's write changes: record count,
//     next free block, page count) and is at least its old size, the files
//     are cut back to their old sizes and given back their old modification
//     times.
//   - After its commit point the change is completed: when each file's size
//     is its size before the final step or its final size, every byte the
//     change writes holds either its old or its new value, and the headers'
//     other bytes are as they were, the new bytes are written again, the
//     files given their final sizes, and what the commit asked to become of
//     the journal is done (kept_change.h).
//   - Otherwise another program has written since: nothing is changed, the
//     journal is set aside ("<journal>-<id>.aside") so that later opens work,
//     and JournalRefused says what happened and what the user can do.
// A journal without a complete header changed nothing and is removed. A
// journal of the earlier format ("KVJRNL01", original bytes only, written in
// place as the change went) is undone as that format was.
//
// A journal is outside input: it restores only the table's own files, found
// by the table (never by the journal's names, which only say which of them
// an entry belongs to), and a journal that names other files, or whose
// entries do not fit the files' sizes, is refused before anything is written.

#include <filesystem>
#include <string>
#include <vector>

#include "dbase/file_layer.h"
#include "dbase/journal_format.h"

namespace korvel::dbase {

// Undoes or completes the journal at `journalPath` as above and removes it;
// false when there is none. `tableFiles` are the table's data, memo and index
// files (those that may be missing included). Throws JournalRefused, or
// korvel::Error from the file layer (the journal then stays for the next try).
bool RecoverJournal(FileLayer& files, const std::filesystem::path& journalPath,
                    const std::vector<std::filesystem::path>& tableFiles);

// Steps 5 and 6 of a transaction whose journal at `journalPath` has committed:
// writes its A entries over the files, gives them their final sizes, syncs
// them, then runs what the commit asked for (kept_change.h). `tableFiles` in
// the order of the journal's header.
void FinishCommittedJournal(FileLayer& files, const std::filesystem::path& journalPath,
                            const std::vector<std::filesystem::path>& tableFiles);

// The table's files in the order a journal's header names them, each found
// among `tableFiles` by its name in any letter case. Throws JournalRefused,
// led by `refusal`, when a name is not one of them or comes twice.
std::vector<std::filesystem::path> JournalFilePaths(const journal::Header& header,
                                                    const std::vector<std::filesystem::path>& tableFiles,
                                                    const std::string& refusal);

// True when a journal (of either format) has a complete header.
bool JournalHoldsChanges(File& journal, const std::string& displayName);

// For a checker: what the next open will do with the journal at
// `journalPath`, as sentences ("An interrupted change is pending ...: the
// next open undoes it; the table then holds 400 records."). Reads only.
std::string DescribePendingJournal(FileLayer& files, const std::filesystem::path& journalPath,
                                   const std::vector<std::filesystem::path>& tableFiles);

}  // namespace korvel::dbase
