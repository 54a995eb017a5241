#include "import/import_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/catalogue.h"
#include "import/automatic_codes.h"
#include "import/read_whole_file.h"
#include "import/text_rules.h"
#include "import/value_check.h"

namespace korvel {
namespace {

// Finds the tabs, CRs and LFs of the content in one pass, a block of 16 bytes
// at a time: each line and its tokens cost one scan, however short the tokens.
// The bytes from the end of the content up to the next multiple of 16 bytes
// past it must be readable (ImportFileText::kPadding).
class DelimiterScanner {
public:
    DelimiterScanner(const char* begin, const char* end) : end_(end), block_(begin), mask_(Mask(begin)) {}

    // The first tab, CR or LF at or after `from`, or the end of the content.
    const char* Next(const char* from)
    {
        if (from >= end_)
            return end_;
        if (from >= block_ + kBlock) {
            block_ += (from - block_) / kBlock * kBlock;
            mask_ = Mask(block_);
        }
        std::uint32_t mask = mask_ & (~std::uint32_t{0} << (from - block_));
        while (mask == 0) {
            block_ += kBlock;
            if (block_ >= end_)
                return end_;
            mask_ = Mask(block_);
            mask = mask_;
        }
        return std::min(block_ + __builtin_ctz(mask), end_);
    }

private:
    static constexpr std::ptrdiff_t kBlock = 16;

    // Bit i set when byte i of the block is a tab, CR or LF.
    static std::uint32_t Mask(const char* block)
    {
#if defined(__SSE2__)
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')),
                                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))),
                                           _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
#else
        std::uint32_t mask = 0;
        for (int i = 0; i < kBlock; ++i) {
            if (block[i] == '\t' || block[i] == '\r' || block[i] == '\n')
                mask |= std::uint32_t{1} << i;
        }
        return mask;
#endif
    }

    const char* const end_;
    const char* block_;
    std::uint32_t mask_;
};

// The number of lines, exact for files with LF or CR LF line ends: the room
// the grid needs for what was read.
int EstimateLineCount(std::string_view content)
{
    const char terminator = content.find('\n') != std::string_view::npos ? '\n' : '\r';
    std::size_t lines = 1;
    for (const char* p = content.data(), *end = p + content.size();
         (p = static_cast<const char*>(std::memchr(p, terminator, static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    return static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max() / 2));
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

// Walks the lines of the content and fills one grid row per data line. Cell
// texts stay in the content wherever they can (rewritten in place where their
// normal form is no longer than the value); defaults and the flag texts are held
// once per import and shown by every cell that takes them.
class LineImporter {
public:
    LineImporter(ImportState& state, const FieldOrder& order, const DefaultValues& defaults,
                 const ImportRequest& request, const ImportCallbacks& callbacks)
        : state_(state), slots_(ResolveSlots(order)), defaults_(defaults), request_(request), callbacks_(callbacks)
    {
    }

    void ImportAll(char* content, std::size_t length)
    {
        char* const end = content + length;
        DelimiterScanner scanner(content, end);
        char* pos = content;
        int row = 0;
        bool header = request_.firstLineIsHeader;
        std::uint64_t done = 0;
        while (pos < end) {
            char* const lineEnd = ScanLine(scanner, pos, end);
            if (header) {
                header = false;
            } else {
                ++row;
                done += static_cast<std::uint64_t>(lineEnd - pos);
                if (callbacks_.progress)
                    callbacks_.progress(done);
                state_.grid.SetRowCount(row + 1);
                ImportLine(pos, lineEnd, row);
            }
            pos = lineEnd;
            if (pos < end && *pos == '\r')
                ++pos;
            if (pos < end && *pos == '\n')
                ++pos;
        }
    }

private:
    // Finds the end of the line that begins at `pos` and keeps its tabs in tabs_.
    char* ScanLine(DelimiterScanner& scanner, char* pos, const char* end)
    {
        tabs_.clear();
        for (;;) {
            char* const found = const_cast<char*>(scanner.Next(pos));
            if (found == end || *found != '\t')
                return found;
            tabs_.push_back(found);
            pos = found + 1;
        }
    }

    // Fills grid row `row` from the line [pos, lineEnd), whose tabs are in tabs_.
    void ImportLine(char* pos, char* lineEnd, int row)
    {
        StagingGrid& grid = state_.grid;
        std::size_t nextTab = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Slot& slot = slots_[i];
            if (slot.field < 0) {
                if (callbacks_.fieldError)
                    callbacks_.fieldError(static_cast<int>(i), row);
                continue;
            }
            if (!slot.ticked) {
                if (slot.field != kSkipFieldIndex) {
                    grid.SetStatus(slot.field, row, csOmitted);
                    SetDefault(slot.field, row);
                }
                continue;
            }
            // Take one token: the text up to the next tab, or the rest of the line.
            char* const token = pos;
            char* const tokenEnd = nextTab < tabs_.size() ? tabs_[nextTab++] : lineEnd;
            pos = tokenEnd < lineEnd ? tokenEnd + 1 : lineEnd;
            if (slot.field == kSkipFieldIndex)
                continue;
            // Set before the check so that a failing value leaves the cell valid and unwritten.
            grid.SetStatus(slot.field, row, csValid);
            const std::size_t length = UnquoteInPlace(token, static_cast<std::size_t>(tokenEnd - token));
            const CheckedValue checked =
                CheckValueInPlace(token, length, slot.field, request_.decimalSeparator, spill_);
            if (checked.status != csValid) {
                grid.SetStatus(slot.field, row, checked.status);
                SetDefault(slot.field, row);
            } else if (checked.text.data() == spill_.data()) {
                grid.SetCell(slot.field, row, checked.text);
            } else if (checked.text.data() == BoolText[true].data() || checked.text.data() == BoolText[false].data()) {
                grid.SetSharedCell(slot.field, row, FlagText(checked.text == BoolText[true]));
            } else {
                grid.SetCellInSource(slot.field, row, checked.text);
            }
        }
    }

    // The field's default, held once for this import; every Code default counts.
    void SetDefault(int field, int row)
    {
        std::optional<StagingGrid::SharedText>& text = defaultTexts_[static_cast<std::size_t>(field)];
        if (!text)
            text = state_.grid.AddSharedText(GetDefaultValue(field, state_.MissingCodeCount, defaults_));
        else if (field == kCodeFieldIndex)
            ++state_.MissingCodeCount;  // as GetDefaultValue counts each fetch
        state_.grid.SetSharedCell(field, row, *text);
    }

    StagingGrid::SharedText FlagText(bool flag)
    {
        std::optional<StagingGrid::SharedText>& text = flagTexts_[flag];
        if (!text)
            text = state_.grid.AddSharedText(BoolText[flag]);
        return *text;
    }

    ImportState& state_;
    const std::vector<Slot> slots_;
    const DefaultValues& defaults_;
    const ImportRequest& request_;
    const ImportCallbacks& callbacks_;
    std::array<std::optional<StagingGrid::SharedText>, kFieldCount> defaultTexts_;
    std::array<std::optional<StagingGrid::SharedText>, 2> flagTexts_;
    std::vector<char*> tabs_;  // of the line in hand
    std::string spill_;        // a normal form longer than its value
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
    state.MissingCodeCount = 0;
    state.grid.SetRowCount(2);
    if (TrimControlAndBlanks(request.path).empty())
        return ImportOutcome::NoFileChosen;

    ImportFileText file = ReadImportFile(request.path);
    if (callbacks.started)
        callbacks.started(file.size);

    state.grid.Reserve(EstimateLineCount(file.View()) + 1);
    const std::size_t length = file.length;
    char* const content = state.grid.AdoptSource(std::move(file.bytes), length);
    LineImporter importer(state, order, defaults, request, callbacks);
    importer.ImportAll(content, length);

    if (state.MissingCodeCount > 0)
        AssignMissingCodes(state);
    return ImportOutcome::Completed;
}

}  // namespace korvel
