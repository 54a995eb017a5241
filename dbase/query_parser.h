#pragma once

// Parser of the one query shape the engine runs: a join of two tables of one
// folder on the equality of one column of each,
//
//   SELECT t1.Code, t2.Category, ...
//   FROM kvt t1, korvtbl t2
//   WHERE t1.code = t2.code
//
// Keywords, aliases and column names are matched without regard to case; the
// lines are joined by line breaks and blanks are free. A trailing ";" is
// allowed. Any other text throws korvel::Error with a message starting
// "Invalid query: " that says what was expected and what was found.

#include <array>
#include <string>
#include <vector>

namespace korvel::dbase {

struct QueryColumnRef {
    int table = 0;       // 0 for the first table of the FROM line, 1 for the second
    std::string column;  // as written, e.g. "BuyPrice"
    std::string text;    // the whole reference as written, e.g. "t1.BuyPrice", for messages
};

struct QueryTableRef {
    std::string stem;   // as written, e.g. "kvt"
    std::string alias;  // as written, e.g. "t1"
};

struct JoinQuery {
    std::array<QueryTableRef, 2> tables;
    std::vector<QueryColumnRef> selected;         // in the order of the SELECT list
    std::array<QueryColumnRef, 2> joinColumns;  // [0] of table 0, [1] of table 1
};

JoinQuery ParseJoinQuery(const std::vector<std::string>& lines);

}  // namespace korvel::dbase
