/*
 * Parses the query by joining its lines, splitting them into tokens and walking the tokens with a
 * recursive-descent Parser that consumes them through Accept and Expect. Each failure goes through
 * Fail with a message saying what was expected and what was found. Parse reads the whole syntax
 * before it resolves any alias, so a syntax error anywhere is reported ahead of an unknown alias.
 * Resolution maps each alias to table 0 or 1 and orders the join columns so that the first belongs
 * to table 0.
 */
#include "dbase/query_parser.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "common/error.h"
#include "dbase/query_names.h"

namespace korvel::dbase {

namespace {

// Being [[noreturn]] lets Resolve end after Fail without a return statement.
[[noreturn]] void Fail(const std::string& what)
{
    throw Error("Invalid query: " + what);
}

bool IsNameStart(char c)
{
    // The cast keeps chars with the high bit set from reaching the ctype functions as negative
    // values.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Runs of letters, digits and "_" as tokens, any other character as a token of
// its own; blanks and line breaks between them. The parser judges each token in
// its place, so a message can say what was expected there.
std::vector<std::string> Tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (IsNameChar(text[i])) {
            std::size_t start = i;
            while (i < text.size() && IsNameChar(text[i]))
                ++i;
            tokens.push_back(text.substr(start, i - start));
        } else {
            // Each punctuation character is its own token, so "t1.code" becomes "t1", "." and
            // "code".
            tokens.emplace_back(1, text[i++]);
        }
    }
    return tokens;
}

bool IsKeyword(std::string_view token)
{
    // Keywords cannot serve as names, so an alias or column called "select" is refused.
    for (std::string_view keyword : {"SELECT", "FROM", "WHERE"})
        if (EqualIgnoringCase(token, keyword))
            return true;
    return false;
}

class Parser {
public:
    explicit Parser(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    JoinQuery Parse()
    {
        JoinQuery query;
        ExpectKeyword("SELECT");
        // The SELECT list needs at least one column; each further column must follow a comma.
        std::vector<std::pair<std::string, std::string>> selected{ColumnReference()};
        while (Accept(","))
            selected.push_back(ColumnReference());

        ExpectKeyword("FROM");
        query.tables[0] = TableReference();
        Expect(",");
        query.tables[1] = TableReference();
        // Aliases are compared ignoring case, so "T1" and "t1" count as the same alias.
        if (EqualIgnoringCase(query.tables[0].alias, query.tables[1].alias))
            Fail("the alias '" + query.tables[1].alias + "' names both tables");

        ExpectKeyword("WHERE");
        auto left = ColumnReference();
        Expect("=");
        auto right = ColumnReference();
        // Only one optional ";" may end the text; any token after it fails.
        Accept(";");
        if (position_ < tokens_.size())
            Fail("expected the end of the text, found '" + tokens_[position_] + "'");

        for (const auto& [alias, column] : selected)
            query.selected.push_back(Resolve(query, alias, column));
        QueryColumnRef joinLeft = Resolve(query, left.first, left.second);
        QueryColumnRef joinRight = Resolve(query, right.first, right.second);
        // Comparing two columns of one table, as in t1.a = t1.b, is refused.
        if (joinLeft.table == joinRight.table)
            Fail("the WHERE condition must compare a column of each table, found " + joinLeft.text + " = " +
                 joinRight.text);
        // The swap makes joinColumns[0] always belong to table 0, whichever side of "=" it was
        // written on.
        if (joinLeft.table == 1)
            std::swap(joinLeft, joinRight);
        query.joinColumns = {joinLeft, joinRight};
        return query;
    }

private:
    std::string Found() const
    {
        return position_ < tokens_.size() ? "'" + tokens_[position_] + "'" : "the end of the text";
    }

    bool Accept(std::string_view token)
    {
        // The comparison ignores case, which affects only the keyword and name tokens.
        if (position_ < tokens_.size() && EqualIgnoringCase(tokens_[position_], token)) {
            ++position_;
            return true;
        }
        return false;
    }

    void Expect(std::string_view token)
    {
        if (!Accept(token))
            Fail("expected '" + std::string(token) + "', found " + Found());
    }

    void ExpectKeyword(std::string_view keyword)
    {
        if (!Accept(keyword))
            Fail("expected " + std::string(keyword) + ", found " + Found());
    }

    std::string Name(std::string_view what)
    {
        // Refuses the end of the text, a token starting with a digit or punctuation, and any
        // keyword.
        if (position_ >= tokens_.size() || !IsNameStart(tokens_[position_][0]) || IsKeyword(tokens_[position_]))
            Fail("expected " + std::string(what) + ", found " + Found());
        return tokens_[position_++];
    }

    std::pair<std::string, std::string> ColumnReference()
    {
        std::string alias = Name("a column as alias.name");
        if (!Accept("."))
            Fail("expected a column as alias.name, found '" + alias + "'" +
                 (position_ < tokens_.size() ? " followed by '" + tokens_[position_] + "'" : ""));
        std::string column = Name("a column name after '" + alias + ".'");
        return {alias, column};
    }

    QueryTableRef TableReference()
    {
        std::string stem = Name("a table name");
        // The alias must follow the stem directly: in "kvt AS t1", "AS" is taken as the alias and
        // the "," expected next is missing.
        std::string alias = Name("an alias after the table name '" + stem + "'");
        return {stem, alias};
    }

    static QueryColumnRef Resolve(const JoinQuery& query, const std::string& alias, const std::string& column)
    {
        std::string text = alias + "." + column;
        // The duplicate-alias check in Parse ensures at most one table matches.
        for (int table = 0; table < 2; ++table)
            if (EqualIgnoringCase(alias, query.tables[table].alias))
                return {table, column, text};
        Fail("unknown table alias '" + alias + "' in " + text);
    }

    std::vector<std::string> tokens_;
    std::size_t position_ = 0;
};

}  // namespace

JoinQuery ParseJoinQuery(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        // The line break keeps the last word of one line from merging with the first word of the
        // next.
        text += '\n';
    }
    return Parser(Tokenize(text)).Parse();
}

}  // namespace korvel::dbase
