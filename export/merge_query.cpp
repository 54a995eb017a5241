/*
 * Builds the merge query's lines: each catalogue field, in catalogue order, is read from the
 * import table t1 when ticked for replacing, else from the price list t2, joined on code.
 */
#include "export/merge_query.h"

namespace korvel {

std::vector<std::string> MergeQueryLines(const std::array<bool, kFieldCount>& replace)
{
    std::vector<std::string> lines{"SELECT"};
    for (int field = 0; field < kFieldCount; ++field) {
        std::string line = replace[static_cast<std::size_t>(field)] ? "t1." : "t2.";
        line += Db_Fields[static_cast<std::size_t>(field)].FieldName;
        if (field + 1 < kFieldCount)
            line += ',';
        lines.push_back(std::move(line));
    }
    lines.insert(lines.end(), {"FROM", "kvt t1, korvtbl t2", "WHERE", "t1.code = t2.code"});
    return lines;
}

}  // namespace korvel
