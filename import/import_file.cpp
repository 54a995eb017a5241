#include "import/import_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <exception>
#include <iterator>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/byte_chunk.h"
#include "common/helper_thread.h"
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

// One pass over all lines, on this thread, reporting as it goes. `lines` learns
// the file line of every row, also of the rows before an error.
void ImportInOrder(ImportState& state, char* content, std::size_t length, const std::vector<Slot>& slots,
                   const SharedTexts& shared, const ImportRequest& request, const ImportCallbacks& callbacks,
                   std::vector<RefusedCell>& refused, RowLines& lines)
{
    LineImporter<StagingGrid> importer(state.grid, slots, shared, request.decimalSeparator, state.MissingCodeCount,
                                       refused, &callbacks);
    std::optional<ImportFailure> failure;
    importer.ImportLines(content, content + length, request.firstLineIsHeader, 1, state.grid, failure);
    lines.blankBeforeRow = importer.BlankBeforeRow();
    if (failure)
        std::rethrow_exception(failure->error);
}

// The two halves of the lines on two threads, each writing its own rows, then
// the reports in line order and the first error of the walk in line order, so
// that the outcome is that of ImportInOrder whatever the timing. The refused
// values of the rows read go to `settled`, or, from a half that failed,
// unsettled to `refused`; with rows to number and no error, the codes of both
// halves go to `codeReads`. `lines` learns the file line of every row.
void ImportInTwoHalves(ImportState& state, char* content, std::size_t length, char* middle,
                       const LineCounts& countsBefore, const LineCounts& countsAfter, const std::vector<Slot>& slots,
                       const SharedTexts& shared, const ImportRequest& request, const ImportCallbacks& callbacks,
                       std::vector<RefusedCell>& refused, std::vector<RefusedValue>& settled,
                       std::vector<RowCodes>& codeReads, RowLines& lines)
{
    StagingGrid& grid = state.grid;
    char* const end = content + length;
    const int firstHalfRows = countsBefore.products;
    const int rows = firstHalfRows + countsAfter.products;
    const StagingGrid::SavedRows secondHalfBefore = grid.SaveRows(firstHalfRows + 1, rows + 1);
    grid.SetRowCount(rows + 1);

    StagingGrid::RowWriter firstWriter(grid);
    StagingGrid::RowWriter secondWriter(grid);
    std::int32_t firstMissingCodes = 0;
    std::int32_t secondMissingCodes = 0;
    std::vector<RefusedCell> secondRefused;
    LineImporter<StagingGrid::RowWriter> first(firstWriter, slots, shared, request.decimalSeparator,
                                               firstMissingCodes, refused, nullptr);
    LineImporter<StagingGrid::RowWriter> second(secondWriter, slots, shared, request.decimalSeparator,
                                                secondMissingCodes, secondRefused, nullptr);
    // The reports of ImportInOrder go out once both halves are read, from their
    // line lengths; the walk over every line and slot only when there is
    // something to report.
    const bool fieldErrors = std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.field < 0; });
    const bool reports = callbacks.progress || (callbacks.fieldError && fieldErrors);
    if (reports) {
        first.KeepLineLengths(static_cast<std::size_t>(countsBefore.products));
        second.KeepLineLengths(static_cast<std::size_t>(countsAfter.products));
    }
    // A half read without an error settles its refusals on its own thread:
    // the cells of its rows are final then, and no other thread writes them.
    // Those of a half that failed are settled by the caller, against the
    // row count the error leaves.
    std::vector<RefusedValue> secondSettled;
    const auto settle = [&](std::vector<RefusedCell>& collected, const RowLines& halfLines,
                            std::vector<RefusedValue>& into) {
        SettleRefusedValues(collected, grid, halfLines, request.decimalSeparator, into);
        std::vector<RefusedCell>().swap(collected);  // its memory is better used by what follows
    };
    // The lines without content before a half's rows, for the lines of its refused values.
    const int firstLinesBefore = countsBefore.header;
    const int secondLinesBefore = countsBefore.header + countsBefore.blank;
    // The first half settles into room for both halves, so that the second
    // half's values join its own without a move to a larger block. It learns
    // the second half's count once the second half's lines are read.
    std::latch secondRead(1);
    std::size_t secondRefusals = 0;
    // A half with rows to number reads its codes on its thread too.
    std::optional<RowCodes> firstCodes;
    std::optional<RowCodes> secondCodes;
    std::optional<ImportFailure> firstFailure;
    std::optional<ImportFailure> secondFailure;
    int lastRow = rows;
    {
        const HelperThread helper([&] {
            try {
                second.ImportLines(middle, end, false, firstHalfRows + 1, grid, secondFailure);
            } catch (...) {
                secondFailure = ImportFailure{rows, slots.size(), std::current_exception()};
            }
            secondRefusals = secondFailure ? 0 : secondRefused.size();
            secondRead.count_down();
            if (secondFailure)
                return;
            try {
                settle(secondRefused, RowLines{secondLinesBefore, second.BlankBeforeRow()}, secondSettled);
                if (secondMissingCodes > 0)
                    secondCodes = ReadRowCodes(secondWriter, firstHalfRows + 1, rows + 1);
            } catch (...) {
                secondFailure = ImportFailure{rows, slots.size(), std::current_exception()};
            }
        });
        try {
            first.ImportLines(content, middle, request.firstLineIsHeader, 1, grid, firstFailure);
            if (!firstFailure) {
                secondRead.wait();
                settled.reserve(refused.size() + secondRefusals);
                settle(refused, RowLines{firstLinesBefore, first.BlankBeforeRow()}, settled);
                if (firstMissingCodes > 0)
                    firstCodes = ReadRowCodes(firstWriter, 1, firstHalfRows + 1);
            }
        } catch (...) {
            firstFailure = ImportFailure{firstHalfRows, slots.size(), std::current_exception()};
        }
    }
    lines.blankBeforeRow = first.BlankBeforeRow();
    lines.blankBeforeRow.insert(lines.blankBeforeRow.end(), second.BlankBeforeRow().begin(),
                                second.BlankBeforeRow().end());
    std::optional<ImportFailure> failure;
    state.MissingCodeCount += firstMissingCodes;
    grid.Merge(firstWriter);
    if (firstFailure) {
        grid.RestoreRows(secondHalfBefore);  // the lines after the error were never read
        failure = firstFailure;
    } else {
        state.MissingCodeCount += secondMissingCodes;
        grid.Merge(secondWriter);
        if (secondFailure)
            refused.insert(refused.end(), secondRefused.begin(), secondRefused.end());
        else
            settled.insert(settled.end(), std::make_move_iterator(secondSettled.begin()),
                           std::make_move_iterator(secondSettled.end()));
        failure = secondFailure;
    }
    if (failure)
        lastRow = failure->row;
    grid.SetRowCount(std::max(2, lastRow + 1));
    if (!failure && state.MissingCodeCount > 0) {
        codeReads.push_back(firstCodes ? std::move(*firstCodes) : ReadRowCodes(firstWriter, 1, firstHalfRows + 1));
        codeReads.push_back(secondCodes ? std::move(*secondCodes) : ReadRowCodes(secondWriter, firstHalfRows + 1, rows + 1));
    }

    // The reports of ImportInOrder, in the same order, up to the error.
    if (reports) {
        std::uint64_t done = 0;
        int row = 0;
        for (const LineImporter<StagingGrid::RowWriter>* half : {&first, &second}) {
            for (const std::uint64_t lineLength : half->LineLengths()) {
                if (++row > lastRow)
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
    if (failure)
        std::rethrow_exception(failure->error);
}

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
    std::vector<RefusedCell> refused;
    std::vector<RefusedValue> settled;  // of the rows before those of `refused`
    std::vector<RowCodes> codeReads;
    RowLines lines{countsBefore.header, {}};
    // The rows read before an error keep their refused values too.
    const auto keepRefused = [&] {
        SettleRefusedValues(refused, state.grid, lines, request.decimalSeparator, settled);
        state.refused = std::move(settled);
    };
    try {
        if (split)
            ImportInTwoHalves(state, content, length, middle, countsBefore, countsAfter, slots, shared, request,
                              callbacks, refused, settled, codeReads, lines);
        else
            ImportInOrder(state, content, length, slots, shared, request, callbacks, refused, lines);
    } catch (...) {
        keepRefused();
        throw;
    }
    keepRefused();
    if (leftOut.Any() && callbacks.leftOut)
        callbacks.leftOut(leftOut);

    if (state.MissingCodeCount > 0 && codeReads.empty())
        AssignMissingCodes(state);
    else if (state.MissingCodeCount > 0)
        AssignMissingCodes(state, codeReads);
    return ImportOutcome::Completed;
}

}  // namespace korvel
