#include "export/merge_pass.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "common/error.h"
#include "common/helper_thread.h"
#include "dbase/batch_move.h"
#include "dbase/query.h"
#include "dbase/query_names.h"
#include "dbase/query_value.h"
#include "export/export_progress.h"
#include "export/merge_query.h"
#include "export/price_list_layout.h"

namespace korvel {
namespace {

using dbase::Table;

// The import table's tag CODE, as the import table would hold it.
const dbase::TagInfo& ImportTag(Table& importTable)
{
    for (const dbase::TagInfo& tag : importTable.Index()->Tags())
        if (dbase::EqualIgnoringCase(tag.name, importTable.ActiveTag()))
            return tag;
    throw Error("Index tag " + std::string(kCodeTag) + " not found");
}

// The keys of the import table's tag for grid rows [first, last], the code
// of each converted in `table`, appended to `keys`; `done` counts the rows,
// and `read` (when given) is told after each.
void ReadKeys(const StagingGrid& grid, ImportTable& table, int first, int last, std::string& keys,
              std::atomic<std::size_t>& done, const std::function<void()>& read = {})
{
    for (int row = first; row <= last; ++row) {
        table.ConvertCode(grid, row);
        keys += table.Table().PendingKey();
        ++done;
        if (read)
            read();
    }
    table.Table().Cancel();
}

// The grid's data rows in the order of the import table's tag, as runs of
// rows with equal keys. Of many rows, the second half's keys are read on a
// helper thread.
class RowOrder {
public:
    RowOrder(const MergePass& pass, bool descending)
    {
        // Fewer rows are read sooner than a thread starts.
        constexpr int kRowsForAHelper = 4096;
        const int rows = pass.grid.RowCount() - 1;
        const int half = rows >= kRowsForAHelper ? rows / 2 : rows;
        std::string keys, secondKeys;
        std::atomic<std::size_t> done{0};
        const std::function<void()> tell = [&] {
            if (pass.codesRead)
                pass.codesRead(done, static_cast<std::size_t>(rows));
        };
        std::exception_ptr helperFailure;
        {
            const std::unique_ptr<ImportTable> helperTable = half < rows ? pass.importTable.Copy() : nullptr;
            std::optional<HelperThread> helper;
            if (helperTable)
                helper.emplace([&] {
                    try {
                        ReadKeys(pass.grid, *helperTable, half + 1, rows, secondKeys, done);
                    } catch (...) {
                        helperFailure = std::current_exception();
                    }
                });
            ReadKeys(pass.grid, pass.importTable, 1, half, keys, done, tell);
        }
        if (helperFailure)
            std::rethrow_exception(helperFailure);
        keys += secondKeys;
        if (half < rows)
            tell();
        keyLength_ = rows == 0 ? 0 : keys.size() / static_cast<std::size_t>(rows);
        order_.resize(static_cast<std::size_t>(rows));
        for (int row = 1; row <= rows; ++row)
            order_[static_cast<std::size_t>(row - 1)] = row;
        auto key = [&](int row) { return std::string_view(keys).substr((row - 1) * keyLength_, keyLength_); };
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return descending ? key(a) > key(b) : key(a) < key(b);
        });
        for (std::size_t i = 0; i < order_.size(); ++i)
            if (i == 0 || key(order_[i]) != key(order_[i - 1]))
                groupStarts_.push_back(i);
        groupStarts_.push_back(order_.size());
    }

    std::size_t GroupCount() const { return groupStarts_.size() - 1; }
    // The rows of group `group`, in grid order.
    std::pair<const int*, const int*> Group(std::size_t group) const
    {
        return {order_.data() + groupStarts_[group], order_.data() + groupStarts_[group + 1]};
    }
    const std::vector<int>& Rows() const { return order_; }

private:
    std::size_t keyLength_ = 0;
    std::vector<int> order_;
    std::vector<std::size_t> groupStarts_;
};

// The grid's rows converted into the import table's layout on a helper
// thread, in the order the merge takes them, while the merge works on the
// rows before them; a row that does not convert carries its error. The
// records go round a ring whose buffers both threads reuse.
class ConvertedRows {
public:
    ConvertedRows(const MergePass& pass, const std::vector<int>& order)
        : pass_(pass), order_(order), table_(pass.importTable.Copy()), ring_(kAhead), thread_([this] { Convert(); })
    {
    }
    ~ConvertedRows()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    ConvertedRows(const ConvertedRows&) = delete;
    ConvertedRows& operator=(const ConvertedRows&) = delete;

    // Puts the next row into `into`'s edit buffer; throws its conversion's error.
    void LoadNext(Table& into)
    {
        std::unique_lock lock(mutex_);
        mergeWaits_ = true;
        changed_.wait(lock, [this] { return taken_ < converted_; });
        mergeWaits_ = false;
        Converted& next = ring_[taken_ % kAhead];
        lock.unlock();
        std::string error;
        if (next.error.empty()) {
            into.Cancel();
            into.AppendTaken(next.record);
        } else {
            error.swap(next.error);
        }
        lock.lock();
        ++taken_;
        // The converting thread is woken when half the ring is free, not for every row.
        const bool wake = convertWaits_ && converted_ - taken_ <= kAhead / 2;
        lock.unlock();
        if (wake)
            changed_.notify_all();
        if (!error.empty())
            throw Error(error);
    }

private:
    // Rows converted ahead of the merge, enough to keep both threads busy.
    static constexpr std::size_t kAhead = 1024;

    struct Converted {
        Table::TakenRecord record;
        std::string error;
    };

    void Convert()
    {
        for (int row : order_) {
            {
                std::unique_lock lock(mutex_);
                if (converted_ - taken_ == kAhead) {
                    convertWaits_ = true;
                    changed_.wait(lock, [this] { return converted_ - taken_ <= kAhead / 2 || stop_; });
                    convertWaits_ = false;
                }
                if (stop_)
                    return;
            }
            // The slot is this thread's until converted_ counts it.
            Converted& slot = ring_[converted_ % kAhead];
            try {
                table_->Convert(pass_.grid, row, pass_.decimalSeparator);
                table_->Table().TakePending(slot.record);
            } catch (const std::exception& error) {
                slot.error = error.what();
                table_->Table().Cancel();
            }
            bool wake = false;
            {
                std::lock_guard lock(mutex_);
                ++converted_;
                wake = mergeWaits_;
            }
            if (wake)
                changed_.notify_all();
        }
    }

    const MergePass& pass_;
    const std::vector<int>& order_;
    std::unique_ptr<ImportTable> table_;
    std::vector<Converted> ring_;
    std::size_t converted_ = 0;  // rows put into the ring
    std::size_t taken_ = 0;      // rows taken out of it
    std::mutex mutex_;
    std::condition_variable changed_;
    bool mergeWaits_ = false;    // the merge waits for a row
    bool convertWaits_ = false;  // the converting thread waits for room
    bool stop_ = false;
    HelperThread thread_;  // last: joined before the rest goes
};

// The last live record of the price list (in record order) whose join column
// has `key`, as the query's rows for one import row ended with it.
class JoinMatches {
public:
    JoinMatches(Table& priceList, const dbase::JoinPlan::Column& join) : priceList_(priceList), join_(join)
    {
        for (const dbase::TagInfo& tag : priceList.Index()->Tags())
            if (dbase::EqualIgnoringCase(tag.name, priceList.ActiveTag()))
                byIndex_ = tag.forClause.empty() &&
                           dbase::EqualIgnoringCase(tag.expression, priceList.Fields()[join.field].name);
    }

    // True when records with equal join values have equal keys in the active tag.
    bool ByIndex() const { return byIndex_; }

    // The last of `found` (records a lookup by the join value's key found) with the join key `key`.
    std::optional<std::uint32_t> LastAmong(const std::vector<std::uint32_t>& found, const std::string& key) const
    {
        std::optional<std::uint32_t> last;
        for (std::uint32_t record : found)
            if ((!last || record > *last) &&
                dbase::JoinKey(dbase::ReadValue(priceList_, record, join_.field, join_.type)) == key)
                last = record;
        return last;
    }

    std::optional<std::uint32_t> Last(const dbase::Value& value, const std::string& key)
    {
        if (!byIndex_)
            return LastByScan(key);
        // The tag is keyed on the join column alone: equal values have equal keys.
        priceList_.Append();
        std::vector<std::uint32_t> found;
        try {
            dbase::WriteValue(priceList_, join_.field, value);
            found = priceList_.FindByActiveKey();
        } catch (const Error&) {
            priceList_.Cancel();
            return LastByScan(key);
        }
        priceList_.Cancel();
        return LastAmong(found, key);
    }

private:
    std::optional<std::uint32_t> LastByScan(const std::string& key)
    {
        if (!scanned_) {
            for (std::uint32_t record = 1; record <= priceList_.RecordCount(); ++record)
                if (!priceList_.IsDeleted(record))
                    if (auto joined = dbase::JoinKey(dbase::ReadValue(priceList_, record, join_.field, join_.type)))
                        lastByKey_[*joined] = record;
            scanned_ = true;
        }
        const auto it = lastByKey_.find(key);
        return it == lastByKey_.end() ? std::nullopt : std::optional(it->second);
    }

    Table& priceList_;
    dbase::JoinPlan::Column join_;
    bool byIndex_ = false;
    bool scanned_ = false;
    std::unordered_map<std::string, std::uint32_t> lastByKey_;
};

// The records among `updated` that the price list held before the merge (up to
// `recordCountBefore`), each once, in the order of their first update.
std::vector<std::uint32_t> EarlierRecordsUpdated(const std::vector<std::uint32_t>& updated,
                                                 std::uint32_t recordCountBefore)
{
    std::vector<bool> seen(recordCountBefore + std::size_t{1}, false);
    std::vector<std::uint32_t> records;
    for (std::uint32_t record : updated) {
        if (record <= recordCountBefore && !seen[record]) {
            seen[record] = true;
            records.push_back(record);
        }
    }
    return records;
}

// The first grid row, in grid order, that the filling of the import table
// would have stopped at, with its message.
std::optional<std::string> FirstFillFailure(const MergePass& pass, Table& importTable, bool uniqueTag)
{
    std::set<std::string> keys;
    for (int row = 1; row < pass.grid.RowCount(); ++row) {
        try {
            pass.importTable.Convert(pass.grid, row, pass.decimalSeparator);
            if (uniqueTag && !keys.insert(importTable.PendingKey()).second)
                return "Key violation: table " + pass.importTable.Name() +
                       " already holds a record with this key in a unique index";
        } catch (const WorkStopped&) {
            throw;
        } catch (const Error& error) {
            importTable.Cancel();
            return error.what();
        }
    }
    importTable.Cancel();
    return std::nullopt;
}

class Merger {
public:
    explicit Merger(const MergePass& pass)
        : pass_(pass), import_(pass.importTable.Table()), list_(pass.priceList),
          plan_(dbase::PlanJoinQuery(MergeQueryLines(pass.replace), {{"kvt", &import_}, {"korvtbl", &list_}})),
          back_(dbase::ResolveMappings([this](std::string_view name) { return plan_.ResultColumn(name); }, import_,
                                       MergeMappings())),
          into_(dbase::ResolveMappings(
              [this](std::string_view name) { return dbase::FindFieldIgnoringCase(import_.Fields(), name); }, list_,
              MergeMappings())),
          matches_(list_, plan_.join[1])
    {
        // The first copy's columns that feed the price list's key, taken before the
        // lookup; the others only when the record found is not the one they come from.
        std::set<std::size_t> keyFields;
        for (const dbase::ColumnMapping& into : into_.key)
            keyFields.insert(into.source);
        for (const dbase::ColumnMapping& back : back_.all)
            (keyFields.count(back.destination) != 0 ? backForKey_ : backForRest_).push_back(back);
        // A price list field whose value comes from its own record when that record is the one updated.
        for (const dbase::ColumnMapping& back : back_.all) {
            const dbase::JoinPlan::Column& picked = plan_.selected[back.source];
            if (picked.table != 1)
                continue;
            for (const dbase::ColumnMapping& into : into_.all)
                if (into.source == back.destination && into.destination == picked.field)
                    fromOwnRecord_.insert(into.destination);
        }
        // When the price list's key is its join column fed by the import's,
        // the second copy's lookup for a code's first row finds what the join's would.
        sharedLookup_ = matches_.ByIndex() && into_.key.size() == 1 &&
                        into_.key[0].destination == plan_.join[1].field && into_.key[0].source == plan_.join[0].field;
    }

    MergeCounts Run(const RowOrder& order)
    {
        ConvertedRows converted(pass_, order.Rows());
        const std::size_t liveBefore = list_.RecordsInOrder().size();
        const std::uint32_t recordCountBefore = list_.RecordCount();
        const std::size_t rows = static_cast<std::size_t>(pass_.grid.RowCount() - 1);
        std::size_t done = 0;
        if (pass_.merged)
            pass_.merged(done, rows);
        for (std::size_t group = 0; group < order.GroupCount(); ++group) {
            const auto [first, end] = order.Group(group);
            converted.LoadNext(import_);
            const dbase::Value joinValue = dbase::ReadValue(import_.Pending(), plan_.join[0].field, plan_.join[0].type);
            const std::optional<std::string> joinKey = dbase::JoinKey(joinValue);
            std::optional<std::vector<std::uint32_t>> firstFound;
            std::optional<std::uint32_t> match;
            if (sharedLookup_) {
                firstFound = FindInPriceList();
                match = joinKey ? matches_.LastAmong(*firstFound, *joinKey) : std::nullopt;
            } else if (joinKey) {
                match = matches_.Last(joinValue, *joinKey);
            }
            for (const int* row = first; row != end; ++row) {
                if (row != first) {
                    converted.LoadNext(import_);
                    MoveIntoPriceList(std::nullopt, FindInPriceList());
                    continue;
                }
                if (match) {
                    if (end - first > 1)
                        pass_.importTable.Convert(pass_.grid, *(end - 1), pass_.decimalSeparator);
                    TakeFromPriceList(*match, backForKey_);
                }
                MoveIntoPriceList(match, firstFound ? *firstFound : FindInPriceList());
                if (pass_.merged)
                    pass_.merged(++done, rows);
            }
        }
        import_.Cancel();
        MergeCounts counts{added_, updates_.size(), 0, EarlierRecordsUpdated(updates_, recordCountBefore), {}};
        counts.untouched = liveBefore - counts.updatedRecords.size();
        return counts;
    }

private:
    // The first copy: each of `mappings` that the query takes from the price
    // list, from `record`, into the import row.
    void TakeFromPriceList(std::uint32_t record, const std::vector<dbase::ColumnMapping>& mappings)
    {
        for (const dbase::ColumnMapping& back : mappings) {
            const dbase::JoinPlan::Column& picked = plan_.selected[back.source];
            const dbase::QueryColumn& column = plan_.resultColumns[back.source];
            if (picked.table == 1)
                dbase::WriteValue(import_, back.destination, dbase::ReadValue(list_, record, picked.field, column.type));
            else if (picked.field != back.destination)
                dbase::WriteValue(import_, back.destination,
                                  dbase::ReadValue(import_.Pending(), picked.field, column.type));
        }
    }

    // The live records of the price list whose key equals the one the import
    // row in the edit buffer gives, in tag order.
    std::vector<std::uint32_t> FindInPriceList()
    {
        const dbase::RecordView& row = import_.Pending();
        list_.Append();
        try {
            for (const dbase::ColumnMapping& mapping : into_.key)
                list_.CopyColumn(row, mapping.source, mapping.destination);
            std::vector<std::uint32_t> found = list_.FindByActiveKey();
            list_.Cancel();
            return found;
        } catch (...) {
            list_.Cancel();
            throw;
        }
    }

    // The second copy, for the import row in the edit buffer, given what its key found.
    void MoveIntoPriceList(std::optional<std::uint32_t> ownRecord, const std::vector<std::uint32_t>& found)
    {
        const dbase::RecordView& row = import_.Pending();
        try {
            if (found.empty()) {
                list_.Append();
                if (ownRecord)
                    TakeFromPriceList(*ownRecord, backForRest_);
                for (const dbase::ColumnMapping& mapping : into_.all)
                    list_.CopyColumn(row, mapping.source, mapping.destination);
                list_.Post();
                ++added_;
                return;
            }
            const std::uint32_t record = found.front();
            const bool keepOwn = ownRecord == record;
            if (ownRecord && !keepOwn)
                TakeFromPriceList(*ownRecord, backForRest_);
            list_.Edit(record);
            const std::string before = pass_.recordUpdated ? list_.RawRecord(record) : std::string();
            for (const dbase::ColumnMapping& mapping : into_.all)
                if (!keepOwn || fromOwnRecord_.count(mapping.destination) == 0)
                    list_.CopyColumn(row, mapping.source, mapping.destination);
            list_.Post();
            updates_.push_back(record);
            if (pass_.recordUpdated)
                pass_.recordUpdated(record, before, list_.RawRecord(record));
        } catch (...) {
            list_.Cancel();
            throw;
        }
    }

    const MergePass& pass_;
    Table& import_;
    Table& list_;
    dbase::JoinPlan plan_;
    dbase::MappingPlan back_;  // query result -> import table
    dbase::MappingPlan into_;  // import table -> price list
    std::vector<dbase::ColumnMapping> backForKey_, backForRest_;  // back_, split by what feeds the key
    JoinMatches matches_;
    bool sharedLookup_ = false;
    std::set<std::size_t> fromOwnRecord_;
    std::size_t added_ = 0;
    std::vector<std::uint32_t> updates_;  // the record of each update, in order
};

}  // namespace

MergeCounts RunMergePass(const MergePass& pass)
{
    Table& importTable = pass.importTable.Table();
    const dbase::TagInfo& tag = ImportTag(importTable);
    try {
        Merger merger(pass);
        const RowOrder order(pass, tag.descending);
        if (tag.unique)
            for (std::size_t group = 0; group < order.GroupCount(); ++group)
                if (order.Group(group).second - order.Group(group).first > 1)
                    throw Error("A code repeats in a unique tag of the import table");
        return merger.Run(order);
    } catch (const WorkStopped&) {
        throw;
    } catch (const Error&) {
        if (std::optional<std::string> failure = FirstFillFailure(pass, importTable, tag.unique))
            throw Error(*failure);
        throw;
    }
}

}  // namespace korvel
