#include "import/import_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <exception>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/byte_chunk.h"
#include "common/helper_thread.h"
#include "common/semaphore.h"
#include "import/automatic_codes.h"
#include "import/read_whole_file.h"
#include "import/row_lines.h"
#include "import/text_file_check.h"
#include "import/text_encoding.h"
#include "common/trim.h"
#include "import/value_check.h"

namespace korvel {
namespace {

// Finds the tabs (with kTabs), CRs and LFs of the content in one pass, a block
// of 64 bytes at a time: each block is tested once, and its delimiters are
// then taken one by one from a bit mask, however short the tokens. Each block
// is read before any token in it is rewritten in place, and no byte past the
// end is read, which another thread may be writing.
template <bool kTabs>
class DelimiterScanner {
public:
    DelimiterScanner(const char* begin, const char* end) : end_(end), block_(begin), found_(Mask(begin)) {}

    // The first tab, CR or LF at or after `from`, or the end of the content.
    // `from` lies past every delimiter found before.
    const char* Next(const char* from)
    {
        for (;;) {
            while (found_ == 0) {
                if (end_ - block_ <= kBlock)
                    return end_;
                block_ += kBlock;
                found_ = Mask(block_);
            }
            const char* const delimiter = block_ + __builtin_ctzll(found_);
            found_ &= found_ - 1;
            if (delimiter >= from)
                return delimiter;
        }
    }

private:
    static constexpr std::ptrdiff_t kBlock = 64;

    // Bit i set when byte i of the block is a tab, CR or LF.
    std::uint64_t Mask(const char* block) const
    {
        if (end_ - block < kBlock) {
            char last[kBlock] = {};
            std::memcpy(last, block, static_cast<std::size_t>(end_ - block));
            return Found(last);
        }
        return Found(block);
    }

    static std::uint64_t Found(const char* block)
    {
        std::uint64_t mask = 0;
        for (int part = 0; part < kBlock / ByteChunk::kSize; ++part) {
            const unsigned found = ByteChunk::Load(block + ByteChunk::kSize * part).LineEnds<kTabs>();
            mask |= std::uint64_t{found} << (ByteChunk::kSize * part);
        }
        return mask;
    }

    const char* end_;
    const char* block_;
    std::uint64_t found_;  // the block's delimiters not taken yet
};

// Past the line end at `pos` (CR, LF or CR LF), or `pos` at the end.
const char* StepOverLineEnd(const char* pos, const char* end)
{
    if (pos < end && *pos == '\r')
        ++pos;
    if (pos < end && *pos == '\n')
        ++pos;
    return pos;
}

// A line without content (empty, or only tabs and blanks) begins at `pos`:
// it is no product. Most lines show content at their first byte.
bool IsBlankLine(const char* pos, const char* end)
{
    while (pos < end && (*pos == '\t' || *pos == ' '))
        ++pos;
    return pos == end || *pos == '\r' || *pos == '\n';
}

struct LineCounts {
    int products = 0;  // the rows they make
    int blank = 0;     // lines without content
    int header = 0;    // 1 when a header line was skipped
};

// The lines of [begin, end), the first taken as a header when `header` is set:
// what the grid needs room for.
LineCounts CountLines(const char* begin, const char* end, bool header)
{
    constexpr std::size_t kMostRows = std::numeric_limits<int>::max() / 2;
    DelimiterScanner<false> scanner(begin, end);
    std::size_t products = 0;
    std::size_t blank = 0;
    LineCounts counts;
    for (const char* pos = begin; pos < end; pos = StepOverLineEnd(scanner.Next(pos), end)) {
        if (header) {
            header = false;
            counts.header = 1;
        } else if (IsBlankLine(pos, end)) {
            ++blank;
        } else {
            ++products;
        }
    }
    counts.products = static_cast<int>(std::min(products, kMostRows));
    counts.blank = static_cast<int>(std::min(blank, kMostRows));
    return counts;
}

// The line (from 1) where the NUL that ended a content of `counts` lines stands.
int NulLine(const char* content, std::size_t length, const LineCounts& counts)
{
    const bool onNewLine = length == 0 || content[length - 1] == '\r' || content[length - 1] == '\n';
    return counts.header + counts.blank + counts.products + (onNewLine ? 1 : 0);
}

// What every import sets first, whatever it meets afterwards.
void StartImport(ImportState& state)
{
    state.MissingCodeCount = 0;
    state.grid.SetRowCount(2);
    state.refused.clear();
}

// An import that makes no row leaves row 1, which the grid always keeps, as a
// new grid has it: no earlier product may reach an export through it.
void ClearFirstDataRow(StagingGrid& grid)
{
    for (int column = 0; column < StagingGrid::kColumnCount; ++column) {
        grid.SetCell(column, 1, {});
        grid.SetStatus(column, 1, csValid);
    }
}

// The start of the first line that begins in the second half of the content,
// or `end` when there is none. After a LF a line always begins, and after a CR
// (and the LF that may follow it) too.
const char* SecondHalf(const char* begin, const char* end)
{
    const char* const middle = begin + (end - begin) / 2;
    if (const void* lf = std::memchr(middle, '\n', static_cast<std::size_t>(end - middle)))
        return static_cast<const char*>(lf) + 1;
    if (const void* cr = std::memchr(middle, '\r', static_cast<std::size_t>(end - middle)))
        return StepOverLineEnd(static_cast<const char*>(cr), end);
    return end;
}

bool IsQuoted(std::string_view token)
{
    return !token.empty() && token.front() == '"' && token.back() == '"';
}

// UnquoteValue on the token's own bytes; returns the new length.
std::size_t UnquoteInPlace(char* token, std::size_t length)
{
    if (!IsQuoted({token, length}))
        return length;
    const char* const innerEnd = token + (length <= 2 ? 1 : length - 1);
    char* out = token;
    bool quotePending = false;
    for (const char* in = token + 1; in < innerEnd; ++in) {
        if (*in != '"') {
            *out++ = *in;
        } else if (!quotePending) {
            *out++ = *in;
            quotePending = true;
        } else {
            quotePending = false;
        }
    }
    return static_cast<std::size_t>(out - token);
}

struct Slot {
    int field;  // catalogue index, or -1 for a caption that is none
    bool ticked;
};

std::vector<Slot> ResolveSlots(const FieldOrder& order)
{
    std::vector<Slot> slots;
    slots.reserve(order.slots.size());
    for (const FieldOrderSlot& slot : order.slots)
        slots.push_back({GetFieldIndex(slot.caption), slot.ticked});
    return slots;
}

// Rewrites a UTF-8 content as Windows-1252 (when the request asks for it) and
// reports each character replaced, naming the field of the ticked slot that
// takes its value. Done on this thread before the lines are divided, so the
// report is the same whatever threads read the lines.
void ConvertFromUtf8(ImportFileText& file, const std::vector<Slot>& slots, const ImportRequest& request,
                     const ImportCallbacks& callbacks)
{
    if (request.encoding == TextEncoding::Windows1252 ||
        (request.encoding == TextEncoding::Auto && !LooksLikeUtf8(file.View())))
        return;
    std::vector<UnconvertibleCharacter> unconvertible;
    file.length = ConvertUtf8ToWindows1252(file.bytes.get(), file.length, unconvertible);
    if (!callbacks.unconvertible)
        return;
    std::vector<std::string> columnFields;  // only ticked slots of catalogue captions take a value
    for (const Slot& slot : slots)
        if (slot.field >= 0 && slot.ticked)
            columnFields.emplace_back(Db_Fields[static_cast<std::size_t>(slot.field)].Caption);
    for (const UnconvertibleCharacter& character : unconvertible)
        callbacks.unconvertible(character, character.column < columnFields.size()
                                               ? columnFields[character.column]
                                               : "column " + std::to_string(character.column + 1));
}

// The texts every import holds once in the grid: the default of each field that
// stands in a slot, and the two flag texts.
struct SharedTexts {
    std::array<StagingGrid::SharedText, kFieldCount> defaults{};
    std::array<StagingGrid::SharedText, 2> flags{};
};

SharedTexts HoldSharedTexts(StagingGrid& grid, const std::vector<Slot>& slots, const DefaultValues& defaults)
{
    SharedTexts texts;
    std::array<bool, kFieldCount> held{};
    for (const Slot& slot : slots) {
        if (slot.field < 0 || slot.field == kSkipFieldIndex || held[static_cast<std::size_t>(slot.field)])
            continue;
        held[static_cast<std::size_t>(slot.field)] = true;
        std::int32_t unused = 0;  // each Code default is counted where it is taken
        texts.defaults[static_cast<std::size_t>(slot.field)] =
            grid.AddSharedText(GetDefaultValue(slot.field, unused, defaults));
    }
    for (const bool flag : {false, true})
        texts.flags[flag] = grid.AddSharedText(BoolText[flag]);
    return texts;
}

// Where a walk of the slots stopped on an error: the error goes on to the
// caller once the rows before it are settled.
struct ImportFailure {
    int row = 0;
    std::size_t slot = 0;
    std::exception_ptr error;
};

// Walks lines of the content and fills one grid row per data line through
// `Cells` (the grid itself, or a StagingGrid::RowWriter on a thread of its own).
// Cell texts stay in the content wherever they can (rewritten in place where
// their normal form is no longer than the value); defaults and the flag texts
// are the shared ones. With `callbacks` the reports go out as the lines are
// read; without, the line lengths are kept for a report in order later, if
// KeepLineLengths asked for them.
// Refused values go to `refused` in the order of the walk, their bytes left in the content.
template <typename Cells>
class LineImporter {
public:
    LineImporter(Cells& cells, const std::vector<Slot>& slots, const SharedTexts& shared, char decimalSeparator,
                 std::int32_t& missingCodeCount, std::vector<RefusedCell>& refused,
                 const ImportCallbacks* callbacks)
        : cells_(cells),
          slots_(slots),
          shared_(shared),
          decimalSeparator_(decimalSeparator),
          missingCodeCount_(missingCodeCount),
          refused_(refused),
          callbacks_(callbacks)
    {
    }

    // Imports the lines of [begin, end) into rows firstRow, firstRow + 1, ...,
    // skipping the first line when it is a header and every line without
    // content. Returns the last row written; on an error, sets `failure` and
    // returns its row.
    int ImportLines(char* begin, char* end, bool header, int firstRow, StagingGrid& grid,
                    std::optional<ImportFailure>& failure)
    {
        DelimiterScanner<true> scanner(begin, end);
        // The reports as the lines are read need each line's length before its values.
        std::optional<DelimiterScanner<false>> lineEnds;
        if (callbacks_ != nullptr)
            lineEnds.emplace(begin, end);
        int row = firstRow - 1;
        std::uint64_t done = 0;
        for (char* pos = begin; pos < end;) {
            if (header) {
                header = false;
                pos = const_cast<char*>(StepOverLineEnd(SkipToLineEnd(scanner, pos, end), end));
                continue;
            }
            if (IsBlankLine(pos, end)) [[unlikely]] {
                blankBeforeRow_.push_back(row + 1);
                pos = const_cast<char*>(StepOverLineEnd(SkipToLineEnd(scanner, pos, end), end));
                continue;
            }
            ++row;
            if (callbacks_ != nullptr) {
                done += static_cast<std::uint64_t>(lineEnds->Next(pos) - pos);
                if (callbacks_->progress)
                    callbacks_->progress(done);
                grid.SetRowCount(row + 1);
            }
            char* const lineEnd = ImportLine(scanner, pos, end, row, failure);
            if (keepLineLengths_)
                lineLengths_.push_back(static_cast<std::uint64_t>(lineEnd - pos));
            if (failure)
                return row;
            pos = const_cast<char*>(StepOverLineEnd(lineEnd, end));
        }
        return row;
    }

    // Only a report needs them: a large import without one spares their memory.
    void KeepLineLengths(std::size_t lines)
    {
        keepLineLengths_ = true;
        lineLengths_.reserve(lines);
    }
    const std::vector<std::uint64_t>& LineLengths() const { return lineLengths_; }
    // Per line without content skipped, the row after it.
    const std::vector<int>& BlankBeforeRow() const { return blankBeforeRow_; }

private:
    // The end of the line whose tabs from `pos` on are not taken yet.
    static char* SkipToLineEnd(DelimiterScanner<true>& scanner, char* pos, const char* end)
    {
        for (;;) {
            char* const found = const_cast<char*>(scanner.Next(pos));
            if (found == end || *found != '\t')
                return found;
            pos = found + 1;
        }
    }

    // Fills grid row `row` from the line that begins at `pos`, taking its tabs
    // from the scanner one token at a time: a token is rewritten in place only
    // once the scanner has passed its end, so the blocks it lies in are tested
    // already. Returns the line's end; when a value could not be held, sets
    // `failure` and leaves the rest of the line unread.
    char* ImportLine(DelimiterScanner<true>& scanner, char* pos, const char* end, int row,
                     std::optional<ImportFailure>& failure)
    {
        // In locals, which the call to the value check leaves in registers,
        // rather than members, which it makes the loop read again.
        const Slot* const slots = slots_.data();
        const std::size_t slotCount = slots_.size();
        char* lineEnd = nullptr;  // once the line's last token is taken
        for (std::size_t i = 0; i < slotCount; ++i) {
            const Slot& slot = slots[i];
            if (slot.field < 0) {
                if (callbacks_ != nullptr && callbacks_->fieldError)
                    callbacks_->fieldError(static_cast<int>(i), row);
                continue;
            }
            if (!slot.ticked) {
                if (slot.field != kSkipFieldIndex)
                    SetDefault(slot.field, row, csOmitted);
                continue;
            }
            // Take one token: the text up to the next tab, or the rest of the
            // line; past the line's end, an empty one.
            char* const token = pos;
            char* tokenEnd = pos;
            if (lineEnd == nullptr) {
                tokenEnd = const_cast<char*>(scanner.Next(pos));
                if (tokenEnd != end && *tokenEnd == '\t') {
                    pos = tokenEnd + 1;
                } else {
                    lineEnd = tokenEnd;
                    pos = tokenEnd;
                }
            }
            if (slot.field == kSkipFieldIndex)
                continue;
            const std::size_t length = UnquoteInPlace(token, static_cast<std::size_t>(tokenEnd - token));
            CheckedValue checked{csOmitted, {}};  // an empty token, common in exports, needs no check
            if (length != 0) {
                try {
                    checked = CheckValueInPlace(token, length, slot.field, decimalSeparator_, spill_);
                } catch (...) {
                    // A value that cannot be held leaves its cell valid and unwritten.
                    cells_.SetStatus(slot.field, row, csValid);
                    failure = ImportFailure{row, i, std::current_exception()};
                    return lineEnd != nullptr ? lineEnd : SkipToLineEnd(scanner, pos, end);
                }
            }
            if (checked.status != csValid) {
                if (checked.status == csInvalid) [[unlikely]]
                    NoteRefusal(row, slot.field, checked.text);
                SetDefault(slot.field, row, checked.status);
            } else if (checked.text.data() == spill_.data()) {
                cells_.SetStatus(slot.field, row, csValid);
                cells_.SetCell(slot.field, row, checked.text);
            } else if (checked.text.data() == BoolText[true].data() || checked.text.data() == BoolText[false].data()) {
                cells_.SetSharedCell(slot.field, row, shared_.flags[checked.text == BoolText[true]], csValid);
            } else {
                cells_.SetCellInSource(slot.field, row, checked.text, csValid);
            }
        }
        return lineEnd != nullptr ? lineEnd : SkipToLineEnd(scanner, pos, end);
    }

    // Out of the loop's way: refusals are rare.
    [[gnu::cold, gnu::noinline]] void NoteRefusal(int row, int field, std::string_view value)
    {
        refused_.push_back({row, field, value});
    }

    void SetDefault(int field, int row, CellStatus status)
    {
        if (field == kCodeFieldIndex)
            ++missingCodeCount_;  // the row gets an automatic code after the import
        cells_.SetSharedCell(field, row, shared_.defaults[static_cast<std::size_t>(field)], status);
    }

    Cells& cells_;
    const std::vector<Slot>& slots_;
    const SharedTexts& shared_;
    const char decimalSeparator_;
    std::int32_t& missingCodeCount_;
    std::vector<RefusedCell>& refused_;
    const ImportCallbacks* const callbacks_;
    std::string spill_;        // a normal form longer than its value
    bool keepLineLengths_ = false;
    std::vector<std::uint64_t> lineLengths_;
    std::vector<int> blankBeforeRow_;
};

// Below this size a second thread costs more than it saves.
constexpr std::size_t kSmallestSplitContent = 256 * 1024;

// What a walk over the lines works from: the import's state, its content
// (adopted by the grid), the resolved slots, the texts held once, the request
// and its callbacks.
struct LineWalk {
    ImportState& state;
    char* content;
    std::size_t length;
    const std::vector<Slot>& slots;
    const SharedTexts& shared;
    const ImportRequest& request;
    const ImportCallbacks& callbacks;
};

// What a walk leaves for the end of the import, also when it fails: refused
// values not settled yet, those settled already (of the rows before), the
// codes read for the numbering, and the file line of every row.
struct WalkOutcome {
    std::vector<RefusedCell> refused;
    std::vector<RefusedValue> settled;
    std::vector<RowCodes> codeReads;
    RowLines lines;
};

// The content divided where the second of two threads starts reading, with
// the lines counted on each side.
struct Halves {
    char* middle;
    LineCounts before;
    LineCounts after;
};

// One pass over all lines, on this thread, reporting as it goes. The outcome
// learns the file line of every row, also of the rows before an error.
void ImportInOrder(const LineWalk& walk, WalkOutcome& outcome)
{
    LineImporter<StagingGrid> importer(walk.state.grid, walk.slots, walk.shared, walk.request.decimalSeparator,
                                       walk.state.MissingCodeCount, outcome.refused, &walk.callbacks);
    std::optional<ImportFailure> failure;
    importer.ImportLines(walk.content, walk.content + walk.length, walk.request.firstLineIsHeader, 1, walk.state.grid,
                         failure);
    outcome.lines.blankBeforeRow = importer.BlankBeforeRow();
    if (failure)
        std::rethrow_exception(failure->error);
}

// The two halves of the lines on two threads, each writing its own rows, then
// the reports in line order and the first error of the walk in line order, so
// that the outcome is that of ImportInOrder whatever the timing. The refused
// values of the rows read go to `settled`, or, from a half that failed,
// unsettled to `refused`; with rows to number and no error, the codes of both
// halves go to `codeReads`. `lines` learns the file line of every row.
class TwoHalvesImport {
public:
    TwoHalvesImport(const LineWalk& walk, const Halves& halves, WalkOutcome& outcome)
        : walk_(walk),
          halves_(halves),
          outcome_(outcome),
          grid_(walk.state.grid),
          firstHalfRows_(halves.before.products),
          rows_(halves.before.products + halves.after.products),
          secondHalfBefore_(grid_.SaveRows(firstHalfRows_ + 1, rows_ + 1)),
          first_(firstWriter_, walk.slots, walk.shared, walk.request.decimalSeparator, firstMissingCodes_,
                 outcome.refused, nullptr),
          second_(secondWriter_, walk.slots, walk.shared, walk.request.decimalSeparator, secondMissingCodes_,
                  secondRefused_, nullptr)
    {
        grid_.SetRowCount(rows_ + 1);
    }

    // The steps, in order; throws the first error of the walk in line order.
    void Run()
    {
        PrepareReports();
        ReadHalves();
        const std::optional<ImportFailure> failure = JoinHalves();
        if (!failure && walk_.state.MissingCodeCount > 0)
            KeepCodeReads();
        if (reports_)
            SendReports(failure);
        if (failure)
            std::rethrow_exception(failure->error);
    }

private:
    // The reports of ImportInOrder go out once both halves are read, from their
    // line lengths; the walk over every line and slot only when there is
    // something to report.
    void PrepareReports()
    {
        const std::vector<Slot>& slots = walk_.slots;
        const bool fieldErrors = std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.field < 0; });
        reports_ = walk_.callbacks.progress || (walk_.callbacks.fieldError && fieldErrors);
        if (reports_) {
            first_.KeepLineLengths(static_cast<std::size_t>(halves_.before.products));
            second_.KeepLineLengths(static_cast<std::size_t>(halves_.after.products));
        }
    }

    // A half read without an error settles its refusals on its own thread:
    // the cells of its rows are final then, and no other thread writes them.
    // Those of a half that failed are settled by the caller, against the
    // row count the error leaves.
    void Settle(std::vector<RefusedCell>& collected, const RowLines& halfLines, std::vector<RefusedValue>& into)
    {
        SettleRefusedValues(collected, grid_, halfLines, walk_.request.decimalSeparator, into);
        std::vector<RefusedCell>().swap(collected);  // its memory is better used by what follows
    }

    // Both halves at once, the second on a helper thread; each half without
    // an error settles its refusals and, with rows to number, reads its codes.
    void ReadHalves()
    {
        char* const end = walk_.content + walk_.length;
        const std::size_t slotCount = walk_.slots.size();
        // The lines without content before a half's rows, for the lines of its refused values.
        const int firstLinesBefore = halves_.before.header;
        const int secondLinesBefore = halves_.before.header + halves_.before.blank;
        // The first half settles into room for both halves, so that the second
        // half's values join its own without a move to a larger block. It learns
        // the second half's count once the second half's lines are read.
        Semaphore secondRead;
        std::size_t secondRefusals = 0;
        const HelperThread helper([&] {
            try {
                second_.ImportLines(halves_.middle, end, false, firstHalfRows_ + 1, grid_, secondFailure_);
            } catch (...) {
                secondFailure_ = ImportFailure{rows_, slotCount, std::current_exception()};
            }
            secondRefusals = secondFailure_ ? 0 : secondRefused_.size();
            secondRead.Release();
            if (secondFailure_)
                return;
            try {
                Settle(secondRefused_, RowLines{secondLinesBefore, second_.BlankBeforeRow()}, secondSettled_);
                if (secondMissingCodes_ > 0)
                    secondCodes_ = ReadRowCodes(secondWriter_, firstHalfRows_ + 1, rows_ + 1);
            } catch (...) {
                secondFailure_ = ImportFailure{rows_, slotCount, std::current_exception()};
            }
        });
        try {
            first_.ImportLines(walk_.content, halves_.middle, walk_.request.firstLineIsHeader, 1, grid_, firstFailure_);
            if (!firstFailure_) {
                secondRead.Acquire();
                outcome_.settled.reserve(outcome_.refused.size() + secondRefusals);
                Settle(outcome_.refused, RowLines{firstLinesBefore, first_.BlankBeforeRow()}, outcome_.settled);
                if (firstMissingCodes_ > 0)
                    firstCodes_ = ReadRowCodes(firstWriter_, 1, firstHalfRows_ + 1);
            }
        } catch (...) {
            firstFailure_ = ImportFailure{firstHalfRows_, slotCount, std::current_exception()};
        }
    }

    // The halves' rows, counts and refusals into the grid and the outcome in
    // line order, up to the first error; returns that error.
    std::optional<ImportFailure> JoinHalves()
    {
        outcome_.lines.blankBeforeRow = first_.BlankBeforeRow();
        outcome_.lines.blankBeforeRow.insert(outcome_.lines.blankBeforeRow.end(), second_.BlankBeforeRow().begin(),
                                             second_.BlankBeforeRow().end());
        std::optional<ImportFailure> failure;
        walk_.state.MissingCodeCount += firstMissingCodes_;
        grid_.Merge(firstWriter_);
        if (firstFailure_) {
            grid_.RestoreRows(secondHalfBefore_);  // the lines after the error were never read
            failure = firstFailure_;
        } else {
            walk_.state.MissingCodeCount += secondMissingCodes_;
            grid_.Merge(secondWriter_);
            if (secondFailure_)
                outcome_.refused.insert(outcome_.refused.end(), secondRefused_.begin(), secondRefused_.end());
            else
                outcome_.settled.insert(outcome_.settled.end(), std::make_move_iterator(secondSettled_.begin()),
                                        std::make_move_iterator(secondSettled_.end()));
            failure = secondFailure_;
        }
        lastRow_ = failure ? failure->row : rows_;
        grid_.SetRowCount(std::max(2, lastRow_ + 1));
        return failure;
    }

    // The codes of both halves for the numbering, read now where a half did not.
    void KeepCodeReads()
    {
        outcome_.codeReads.push_back(firstCodes_ ? std::move(*firstCodes_)
                                                 : ReadRowCodes(firstWriter_, 1, firstHalfRows_ + 1));
        outcome_.codeReads.push_back(secondCodes_ ? std::move(*secondCodes_)
                                                  : ReadRowCodes(secondWriter_, firstHalfRows_ + 1, rows_ + 1));
    }

    // The reports of ImportInOrder, in the same order, up to the error.
    void SendReports(const std::optional<ImportFailure>& failure) const
    {
        const std::vector<Slot>& slots = walk_.slots;
        const ImportCallbacks& callbacks = walk_.callbacks;
        std::uint64_t done = 0;
        int row = 0;
        for (const LineImporter<StagingGrid::RowWriter>* half : {&first_, &second_}) {
            for (const std::uint64_t lineLength : half->LineLengths()) {
                if (++row > lastRow_)
                    break;
                done += lineLength;
                if (callbacks.progress)
                    callbacks.progress(done);
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    if (failure && row == failure->row && i >= failure->slot)
                        break;
                    if (slots[i].field < 0 && callbacks.fieldError)
                        callbacks.fieldError(static_cast<int>(i), row);
                }
            }
        }
    }

    const LineWalk& walk_;
    const Halves halves_;
    WalkOutcome& outcome_;
    StagingGrid& grid_;
    const int firstHalfRows_;
    const int rows_;
    const StagingGrid::SavedRows secondHalfBefore_;
    StagingGrid::RowWriter firstWriter_{grid_};
    StagingGrid::RowWriter secondWriter_{grid_};
    std::int32_t firstMissingCodes_ = 0;
    std::int32_t secondMissingCodes_ = 0;
    std::vector<RefusedCell> secondRefused_;
    LineImporter<StagingGrid::RowWriter> first_;
    LineImporter<StagingGrid::RowWriter> second_;
    bool reports_ = false;
    std::vector<RefusedValue> secondSettled_;
    // A half with rows to number reads its codes on its thread too.
    std::optional<RowCodes> firstCodes_;
    std::optional<RowCodes> secondCodes_;
    std::optional<ImportFailure> firstFailure_;
    std::optional<ImportFailure> secondFailure_;
    int lastRow_ = 0;
};

}  // namespace

std::string UnquoteValue(std::string_view token)
{
    std::string result(token);
    result.resize(UnquoteInPlace(result.data(), result.size()));
    return result;
}

ImportOutcome ImportFile(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                         const ImportRequest& request, const ImportCallbacks& callbacks)
{
    StartImport(state);
    if (TrimControlAndBlanks(request.path).empty())
        return ImportOutcome::NoFileChosen;
    return ImportFileContent(state, order, defaults, request, callbacks, ReadImportFile(request.path));
}

ImportOutcome ImportFileContent(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                                const ImportRequest& request, const ImportCallbacks& callbacks, ImportFileText file)
{
    StartImport(state);
    if (!LooksLikeText(file.firstBlock)) {
        ClearFirstDataRow(state.grid);
        return ImportOutcome::NotText;
    }
    if (callbacks.started)
        callbacks.started(file.size);
    const std::vector<Slot> slots = ResolveSlots(order);
    ConvertFromUtf8(file, slots, request, callbacks);

    const std::size_t length = file.length;
    char* const content = state.grid.AdoptSource(std::move(file.bytes), length);
    char* const end = content + length;
    char* const middle = content + (SecondHalf(content, end) - content);
    const bool split = length >= kSmallestSplitContent && middle < end && std::thread::hardware_concurrency() > 1;
    LineCounts countsBefore;
    LineCounts countsAfter;
    if (split) {
        const HelperThread counter([&] { countsAfter = CountLines(middle, end, false); });
        countsBefore = CountLines(content, middle, request.firstLineIsHeader);
    } else {
        countsBefore = CountLines(content, end, request.firstLineIsHeader);
    }
    LeftOutLines leftOut;
    leftOut.blankLines = countsBefore.blank + countsAfter.blank;
    if (file.unread.Any()) {
        LineCounts all = countsBefore;
        all.blank = leftOut.blankLines;
        all.products += countsAfter.products;
        leftOut.nulLine = NulLine(content, length, all);
        leftOut.unread = file.unread;
    }
    const int rows = std::min(countsBefore.products + countsAfter.products, std::numeric_limits<int>::max() / 2);
    if (rows == 0) {
        ClearFirstDataRow(state.grid);
        if (leftOut.Any() && callbacks.leftOut)
            callbacks.leftOut(leftOut);
        return ImportOutcome::NoProducts;
    }
    state.grid.Reserve(rows + 1);
    const SharedTexts shared = HoldSharedTexts(state.grid, slots, defaults);
    const LineWalk walk{state, content, length, slots, shared, request, callbacks};
    WalkOutcome outcome{{}, {}, {}, RowLines{countsBefore.header, {}}};
    // The rows read before an error keep their refused values too.
    const auto keepRefused = [&] {
        SettleRefusedValues(outcome.refused, state.grid, outcome.lines, request.decimalSeparator, outcome.settled);
        state.refused = std::move(outcome.settled);
    };
    try {
        if (split)
            TwoHalvesImport(walk, Halves{middle, countsBefore, countsAfter}, outcome).Run();
        else
            ImportInOrder(walk, outcome);
    } catch (...) {
        keepRefused();
        throw;
    }
    keepRefused();
    if (leftOut.Any() && callbacks.leftOut)
        callbacks.leftOut(leftOut);

    if (state.MissingCodeCount > 0 && outcome.codeReads.empty())
        AssignMissingCodes(state);
    else if (state.MissingCodeCount > 0)
        AssignMissingCodes(state, outcome.codeReads);
    return ImportOutcome::Completed;
}

}  // namespace korvel
