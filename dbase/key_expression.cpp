/*
 * Parses a dBASE-style expression over a table's columns into a typed tree, and evaluates that
 * tree against one raw record. Tokenize splits the text, and Parser descends by precedence: .OR.,
 * .AND., .NOT./!, one comparison, '+' between texts, then primaries. Each node carries its result
 * type, and a text node carries the widest text it can give. Type errors are therefore raised
 * once, in Parse, and evaluation checks no types. KeyExpression holds the root in a shared_ptr:
 * Type, Width and IsSingleField read the root, and Evaluate walks it, taking each column's bytes
 * at its offset and length in the record.
 */
#include "dbase/key_expression.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/error.h"
#include "dbase/field_types.h"

namespace korvel::dbase {

enum class NodeKind {
    Field, Literal, Concat, Upper, Lower, RTrim, LTrim, Left, Right, Substr, Str, Dtos,
    Deleted, Empty, Compare, And, Or, Not,
};

// Equal is "=", which for texts matches a prefix; ExactEqual is "==".
enum class CompareOp { Equal, ExactEqual, NotEqual, Less, LessEqual, Greater, GreaterEqual, Contains };

// One tree node; which members matter depends on `kind`. width is fixed at parse time as an upper
// bound on a text result's length, and Width() reports the root's.
struct KeyExpression::Node {
    NodeKind kind = NodeKind::Literal;
    ValueType type = ValueType::Character;
    std::size_t width = 0;                      // Character results: the widest text
    std::vector<std::unique_ptr<Node>> args;
    FieldDescriptor field;                      // Field
    ExpressionValue literal;                    // Literal
    int first = 0;                              // LEFT/RIGHT count, SUBSTR start, STR width
    int second = 0;                             // SUBSTR length (-1: to the end), STR decimals
    CompareOp op = CompareOp::Equal;            // Compare
};

// Only ASCII a to z change; every other byte is kept as it is.
std::string UpperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

namespace {

using Node = KeyExpression::Node;
using NodePtr = std::unique_ptr<Node>;

[[noreturn]] void Fail(const std::string& why)
{
    throw Error(why);
}

// ---- Tokens -------------------------------------------------------------------

enum class TokenKind { End, Name, Number, String, Dotted, Symbol };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // Name and Dotted upper-cased, Dotted without its dots
};

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Blanks and tabs separate tokens. A name is a letter or '_' followed by letters and digits, and
// is upper-cased. A number is a run of digits and dots starting with a digit, or with a dot that a
// digit follows. A word between dots (.AND., .T.) becomes Dotted. A text runs from ', " or [ to
// the first matching ', " or ], with no escapes. The token list always ends with End, which Peek
// and Next rely on.
std::vector<Token> Tokenize(std::string_view text)
{
    static const char* const kSymbols[] = {"==", "<>", "!=", "<=", ">=", "=", "<", ">", "#",
                                           "$",  "+",  "-",  "(",  ")",  ",", "!"};
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == ' ' || c == '\t') {
            ++pos;
        } else if (IsLetter(c)) {
            std::size_t end = pos;
            while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end])))
                ++end;
            tokens.push_back({TokenKind::Name, UpperAscii(text.substr(pos, end - pos))});
            pos = end;
        } else if (IsDigit(c) || (c == '.' && pos + 1 < text.size() && IsDigit(text[pos + 1]))) {
            std::size_t end = pos;
            while (end < text.size() && (IsDigit(text[end]) || text[end] == '.'))
                ++end;
            tokens.push_back({TokenKind::Number, std::string(text.substr(pos, end - pos))});
            pos = end;
        } else if (c == '.') {
            // A lone dot, or ".." with nothing between, fails; ".t." becomes Dotted "T".
            const std::size_t close = text.find('.', pos + 1);
            if (close == std::string_view::npos || close == pos + 1)
                Fail("unexpected '.'");
            tokens.push_back({TokenKind::Dotted, UpperAscii(text.substr(pos + 1, close - pos - 1))});
            pos = close + 1;
        } else if (c == '\'' || c == '"' || c == '[') {
            const char closing = c == '[' ? ']' : c;
            const std::size_t close = text.find(closing, pos + 1);
            if (close == std::string_view::npos)
                Fail("unterminated text literal");
            tokens.push_back({TokenKind::String, std::string(text.substr(pos + 1, close - pos - 1))});
            pos = close + 1;
        } else {
            bool matched = false;
            // Two-character symbols come first in kSymbols, so "<=" is one token rather than "<"
            // followed by "=".
            for (const char* symbol : kSymbols) {
                const std::size_t length = std::strlen(symbol);
                if (text.substr(pos, length) == symbol) {
                    tokens.push_back({TokenKind::Symbol, symbol});
                    pos += length;
                    matched = true;
                    break;
                }
            }
            if (!matched)
                Fail(std::string("unexpected '") + c + "'");
        }
    }
    tokens.push_back({TokenKind::End, {}});
    return tokens;
}

// ---- Parser -------------------------------------------------------------------

// dBASE accepts a function name cut to its first four letters or more.
bool NamesFunction(const std::string& name, std::string_view function)
{
    // "SUBS" and "SUBST" name SUBSTR, but "SUB" is too short and "UPPERX" is longer than UPPER, so
    // neither matches.
    return name == function || (name.size() >= 4 && function.substr(0, name.size()) == name);
}

NodePtr MakeNode(NodeKind kind, ValueType type, std::size_t width = 0)
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->type = type;
    node->width = width;
    return node;
}

const char* TypeName(ValueType type)
{
    switch (type) {
    case ValueType::Character: return "text";
    case ValueType::Number: return "number";
    case ValueType::Date: return "date";
    case ValueType::Logical: return "logical";
    }
    return "value";
}

// The value type a key expression gives a column of this form, or empty when it cannot use it.
std::optional<ValueType> ValueTypeOfKeyForm(KeyForm form)
{
    switch (form) {
    case KeyForm::Character: return ValueType::Character;
    case KeyForm::Number: return ValueType::Number;
    case KeyForm::Date: return ValueType::Date;
    case KeyForm::Logical: return ValueType::Logical;
    case KeyForm::None: break;
    }
    return std::nullopt;
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<FieldDescriptor>& fields)
        : tokens_(Tokenize(text)), fields_(fields)
    {
    }

    NodePtr ParseWhole()
    {
        NodePtr root = ParseOr();
        if (Peek().kind != TokenKind::End)
            Fail("unexpected '" + Peek().text + "'");
        return root;
    }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // Never moves past the End token, so reading past the end keeps returning End.
    Token Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    bool TakeSymbol(std::string_view symbol)
    {
        if (Peek().kind == TokenKind::Symbol && Peek().text == symbol) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool TakeDotted(std::string_view word)
    {
        if (Peek().kind == TokenKind::Dotted && Peek().text == word) {
            ++pos_;
            return true;
        }
        return false;
    }

    void Expect(std::string_view symbol)
    {
        if (!TakeSymbol(symbol))
            Fail("'" + std::string(symbol) + "' expected");
    }

    static void RequireType(const Node& node, ValueType type, std::string_view where)
    {
        if (node.type != type)
            Fail(std::string(where) + " needs a " + TypeName(type) + ", not a " + TypeName(node.type));
    }

    NodePtr Binary(NodeKind kind, NodePtr left, NodePtr right)
    {
        auto node = MakeNode(kind, ValueType::Logical);
        node->args.push_back(std::move(left));
        node->args.push_back(std::move(right));
        return node;
    }

    // operand { .WORD. operand }, all logical.
    NodePtr ParseLogicalChain(std::string_view word, NodeKind kind, NodePtr (Parser::*operand)())
    {
        // Left-associative: "A .AND. B .AND. C" becomes And(And(A, B), C). Both sides are parsed
        // before their types are checked.
        NodePtr left = (this->*operand)();
        const std::string where = "." + std::string(word) + ".";
        while (TakeDotted(word)) {
            NodePtr right = (this->*operand)();
            RequireType(*left, ValueType::Logical, where);
            RequireType(*right, ValueType::Logical, where);
            left = Binary(kind, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr ParseOr() { return ParseLogicalChain("OR", NodeKind::Or, &Parser::ParseAnd); }
    NodePtr ParseAnd() { return ParseLogicalChain("AND", NodeKind::And, &Parser::ParseNot); }

    NodePtr ParseNot()
    {
        // Recursive, so "!!X" parses. It binds looser than a comparison, so ".NOT. A = B" is Not(A
        // = B).
        if (TakeDotted("NOT") || TakeSymbol("!")) {
            NodePtr operand = ParseNot();
            RequireType(*operand, ValueType::Logical, ".NOT.");
            auto node = MakeNode(NodeKind::Not, ValueType::Logical);
            node->args.push_back(std::move(operand));
            return node;
        }
        return ParseComparison();
    }

    NodePtr ParseComparison()
    {
        // At most one comparison. In "A < B < C" the second '<' is left over, and ParseWhole or
        // the enclosing Expect(")") fails on it. Both sides must have the same type, '$' takes
        // only texts, and logicals allow only =, ==, <>, # and !=.
        NodePtr left = ParseSum();
        static const std::pair<const char*, CompareOp> kOperators[] = {
            {"==", CompareOp::ExactEqual}, {"=", CompareOp::Equal},         {"<>", CompareOp::NotEqual},
            {"#", CompareOp::NotEqual},    {"!=", CompareOp::NotEqual},     {"<=", CompareOp::LessEqual},
            {"<", CompareOp::Less},        {">=", CompareOp::GreaterEqual}, {">", CompareOp::Greater},
            {"$", CompareOp::Contains},
        };
        for (const auto& [symbol, op] : kOperators) {
            if (!TakeSymbol(symbol))
                continue;
            NodePtr right = ParseSum();
            if (left->type != right->type)
                Fail(std::string("cannot compare a ") + TypeName(left->type) + " with a " + TypeName(right->type));
            if (op == CompareOp::Contains && left->type != ValueType::Character)
                Fail("'$' needs texts");
            if (left->type == ValueType::Logical && op != CompareOp::Equal && op != CompareOp::ExactEqual &&
                op != CompareOp::NotEqual)
                Fail("logical values can only be compared for equality");
            NodePtr node = Binary(NodeKind::Compare, std::move(left), std::move(right));
            node->op = op;
            return node;
        }
        return left;
    }

    NodePtr ParseSum()
    {
        NodePtr left = ParsePrimary();
        while (true) {
            if (TakeSymbol("+")) {
                NodePtr right = ParsePrimary();
                // A text result's width is the sum of its sides: a 10-wide column + 'ABCDE' gives
                // 15. '-' is refused outright rather than left to fail later.
                if (left->type != ValueType::Character || right->type != ValueType::Character)
                    Fail("'+' is understood only between texts");
                const std::size_t width = left->width + right->width;
                auto node = MakeNode(NodeKind::Concat, ValueType::Character, width);
                node->args.push_back(std::move(left));
                node->args.push_back(std::move(right));
                left = std::move(node);
            } else if (Peek().kind == TokenKind::Symbol && Peek().text == "-") {
                Fail("'-' is not understood");
            } else {
                return left;
            }
        }
    }

    // A whole-number literal argument (widths, positions).
    int ParseCount(std::string_view function)
    {
        // Digits only and at most three of them, so 0 to 999, and std::stoi cannot fail. A
        // negative count cannot be written, because '-' is a separate Symbol token.
        const Token token = Next();
        if (token.kind != TokenKind::Number || token.text.find('.') != std::string::npos || token.text.size() > 3)
            Fail(std::string(function) + " needs a whole number literal");
        return std::stoi(token.text);
    }

    // The name and "(" are already taken. Arguments parse as full expressions, so they may hold
    // comparisons or nested calls, and each branch checks its argument's type.
    NodePtr ParseFunction(const std::string& name)
    {
        auto textFunction = [&](NodeKind kind) {
            NodePtr argument = ParseOr();
            RequireType(*argument, ValueType::Character, name);
            Expect(")");
            auto node = MakeNode(kind, ValueType::Character, argument->width);
            node->args.push_back(std::move(argument));
            return node;
        };
        if (NamesFunction(name, "UPPER"))
            return textFunction(NodeKind::Upper);
        if (NamesFunction(name, "LOWER"))
            return textFunction(NodeKind::Lower);
        if (NamesFunction(name, "TRIM") || NamesFunction(name, "RTRIM"))
            return textFunction(NodeKind::RTrim);
        if (NamesFunction(name, "LTRIM"))
            return textFunction(NodeKind::LTrim);
        if (NamesFunction(name, "LEFT") || NamesFunction(name, "RIGHT")) {
            NodePtr argument = ParseOr();
            RequireType(*argument, ValueType::Character, name);
            Expect(",");
            const int count = ParseCount(name);
            Expect(")");
            const NodeKind kind = NamesFunction(name, "LEFT") ? NodeKind::Left : NodeKind::Right;
            // The width is capped by the argument: LEFT(NAME, 5) over a 20-wide column gives 5,
            // and LEFT(CODE, 10) over a 3-wide one gives 3.
            auto node = MakeNode(kind, ValueType::Character, std::min<std::size_t>(count, argument->width));
            node->first = count;
            node->args.push_back(std::move(argument));
            return node;
        }
        if (NamesFunction(name, "SUBSTR")) {
            NodePtr argument = ParseOr();
            RequireType(*argument, ValueType::Character, name);
            Expect(",");
            const int start = ParseCount(name);
            if (start < 1)
                Fail("SUBSTR needs a start of 1 or more");
            int length = -1;
            if (TakeSymbol(","))
                length = ParseCount(name);
            Expect(")");
            const auto first = static_cast<std::size_t>(start);
            // The width is what remains from the 1-based start. Over a 10-wide argument, SUBSTR(X,
            // 3) gives 8, SUBSTR(X, 3, 4) gives 4 and SUBSTR(X, 12) gives 0.
            const std::size_t rest = argument->width >= first ? argument->width - first + 1 : 0;
            const std::size_t width = length < 0 ? rest : std::min<std::size_t>(length, rest);
            auto node = MakeNode(NodeKind::Substr, ValueType::Character, width);
            node->first = start;
            node->second = length;
            node->args.push_back(std::move(argument));
            return node;
        }
        if (NamesFunction(name, "STR")) {
            NodePtr argument = ParseOr();
            RequireType(*argument, ValueType::Number, name);
            // STR defaults to a width of 10 with no decimals, and its result's width is the width
            // asked for.
            int width = 10;
            int decimals = 0;
            if (TakeSymbol(",")) {
                width = ParseCount(name);
                if (TakeSymbol(","))
                    decimals = ParseCount(name);
            }
            Expect(")");
            auto node = MakeNode(NodeKind::Str, ValueType::Character, static_cast<std::size_t>(width));
            node->first = width;
            node->second = decimals;
            node->args.push_back(std::move(argument));
            return node;
        }
        if (NamesFunction(name, "DTOS")) {
            NodePtr argument = ParseOr();
            RequireType(*argument, ValueType::Date, name);
            Expect(")");
            // 8, the length of the date text that FieldValue gives: eight digits or eight blanks.
            auto node = MakeNode(NodeKind::Dtos, ValueType::Character, 8);
            node->args.push_back(std::move(argument));
            return node;
        }
        if (NamesFunction(name, "DELETED")) {
            // DELETED takes no argument.
            Expect(")");
            return MakeNode(NodeKind::Deleted, ValueType::Logical);
        }
        // EMPTY takes an argument of any type.
        if (NamesFunction(name, "EMPTY")) {
            NodePtr argument = ParseOr();
            Expect(")");
            auto node = MakeNode(NodeKind::Empty, ValueType::Logical);
            node->args.push_back(std::move(argument));
            return node;
        }
        Fail("unknown function " + name + "()");
    }

    NodePtr ParseField(const std::string& name)
    {
        // Columns match case-insensitively, because both sides are upper-cased; the first match
        // wins. Only a text column gets a width, its length; other types give 0.
        const auto found = std::find_if(fields_.begin(), fields_.end(),
                                        [&](const FieldDescriptor& field) { return UpperAscii(field.name) == name; });
        if (found == fields_.end())
            Fail("unknown column " + name);
        std::optional<ValueType> type = ValueTypeOfKeyForm(FieldTypeOf(found->type).key);
        if (!type)
            Fail("column " + name + " of type " + std::string(1, found->type) + " cannot be used");
        auto node = MakeNode(NodeKind::Field, *type, *type == ValueType::Character ? found->length : 0);
        node->field = *found;
        return node;
    }

    NodePtr ParsePrimary()
    {
        const Token token = Next();
        switch (token.kind) {
        case TokenKind::Name:
            // A name followed by "(" is a call; otherwise it names a column.
            if (TakeSymbol("("))
                return ParseFunction(token.text);
            return ParseField(token.text);
        case TokenKind::Number: {
            auto node = MakeNode(NodeKind::Literal, ValueType::Number);
            node->literal.type = ValueType::Number;
            node->literal.number = ParseDecimal(token.text);
            return node;
        }
        case TokenKind::String: {
            auto node = MakeNode(NodeKind::Literal, ValueType::Character, token.text.size());
            node->literal.text = token.text;
            return node;
        }
        case TokenKind::Dotted:
            // .T. and .Y. are true; .F. and .N. are false.
            if (token.text == "T" || token.text == "F" || token.text == "Y" || token.text == "N") {
                auto node = MakeNode(NodeKind::Literal, ValueType::Logical);
                node->literal.type = ValueType::Logical;
                node->literal.logical = token.text == "T" || token.text == "Y";
                return node;
            }
            Fail("unexpected ." + token.text + ".");
        case TokenKind::Symbol:
            // A unary '-' is allowed only just before a number. It flips the literal's sign unless
            // the literal is zero, so "-0" stays a plain zero.
            if (token.text == "-" && Peek().kind == TokenKind::Number) {
                NodePtr literal = ParsePrimary();
                literal->literal.number.negative = !literal->literal.number.IsZero();
                return literal;
            }
            // Parentheses add no node, so "(NAME)" is still a bare field.
            if (token.text == "(") {
                NodePtr inner = ParseOr();
                Expect(")");
                return inner;
            }
            Fail("unexpected '" + token.text + "'");
        case TokenKind::End:
            break;
        }
        Fail("unexpected end of expression");
    }

    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
    const std::vector<FieldDescriptor>& fields_;
};

// ---- Evaluation -----------------------------------------------------------------

bool IsValidDateText(std::string_view text)
{
    // Eight digits read as year, month and day. A year divisible by 100 is a leap year only when
    // it is also divisible by 400.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), IsDigit))
        return false;
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(4, 2)));
    const int day = std::stoi(std::string(text.substr(6, 2)));
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

ExpressionValue FieldValue(const FieldDescriptor& field, std::string_view record)
{
    // A record shorter than the column's end throws instead of reading past it.
    if (record.size() < static_cast<std::size_t>(field.offset) + field.length)
        Fail("the record is too short for column " + field.name);
    const std::string_view raw = record.substr(field.offset, field.length);
    ExpressionValue value;
    switch (FieldTypeOf(field.type).key) {
    case KeyForm::Number:
        value.type = ValueType::Number;
        value.number = ParseDecimal(raw);
        break;
    case KeyForm::Date:
        value.type = ValueType::Date;
        // An invalid date becomes eight blanks. A blank sorts below any digit, so such a date
        // orders before every real date and counts as empty.
        value.text = IsValidDateText(raw) ? std::string(raw) : std::string(8, ' ');
        break;
    case KeyForm::Logical:
        value.type = ValueType::Logical;
        // True only when the first byte is T, t, Y or y.
        value.logical = !raw.empty() && std::string_view("TtYy").find(raw[0]) != std::string_view::npos;
        break;
    case KeyForm::Character:
    case KeyForm::None:
        value.text = std::string(raw);
        break;
    }
    return value;
}

ExpressionValue Text(std::string text)
{
    ExpressionValue value;
    value.text = std::move(text);
    return value;
}

ExpressionValue Logical(bool logical)
{
    ExpressionValue value;
    value.type = ValueType::Logical;
    value.logical = logical;
    return value;
}

// Texts compared as dBASE does with SET EXACT OFF: the shorter side padded with blanks.
int ComparePadded(std::string_view a, std::string_view b)
{
    // Bytes compare as unsigned values. "AB" and "AB  " are equal; "AB" against "ABC" compares ' '
    // with 'C' and gives -1.
    const std::size_t length = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool CompareValues(CompareOp op, const ExpressionValue& a, const ExpressionValue& b)
{
    // "A $ B" is true when A occurs inside B.
    if (op == CompareOp::Contains)
        return b.text.find(a.text) != std::string::npos;
    if (a.type == ValueType::Character && (op == CompareOp::Equal || op == CompareOp::NotEqual)) {
        // "=" is true when the left text begins with the right one.
        const bool equal = ComparePadded(std::string_view(a.text).substr(0, b.text.size()), b.text) == 0;
        return op == CompareOp::Equal ? equal : !equal;
    }
    int order = 0;
    switch (a.type) {
    case ValueType::Character:
    // Dates are eight-digit texts, so text order is date order. "==" on texts uses the whole
    // padded comparison, so only trailing blanks may differ.
    case ValueType::Date: order = ComparePadded(a.text, b.text); break;
    case ValueType::Number: order = CompareDecimals(a.number, b.number); break;
    // Only 0 or 1 is needed here, since logicals reach only the equality operators.
    case ValueType::Logical: order = a.logical == b.logical ? 0 : 1; break;
    }
    switch (op) {
    case CompareOp::Equal:
    case CompareOp::ExactEqual: return order == 0;
    case CompareOp::NotEqual: return order != 0;
    case CompareOp::Less: return order < 0;
    case CompareOp::LessEqual: return order <= 0;
    case CompareOp::Greater: return order > 0;
    case CompareOp::GreaterEqual: return order >= 0;
    case CompareOp::Contains: break;
    }
    return false;
}

bool IsEmpty(const ExpressionValue& value)
{
    switch (value.type) {
    case ValueType::Character:
    // An empty text counts as empty, as does one of only blanks.
    case ValueType::Date: return value.text.find_first_not_of(' ') == std::string::npos;
    case ValueType::Number: return value.number.IsZero();
    case ValueType::Logical: return !value.logical;
    }
    return true;
}

ExpressionValue EvaluateNode(const Node& node, std::string_view record)
{
    // Each call evaluates the child again; every case below uses each argument once.
    auto argument = [&](std::size_t i) { return EvaluateNode(*node.args[i], record); };
    switch (node.kind) {
    case NodeKind::Field: return FieldValue(node.field, record);
    case NodeKind::Literal: return node.literal;
    case NodeKind::Concat: return Text(argument(0).text + argument(1).text);
    case NodeKind::Upper: return Text(UpperAscii(argument(0).text));
    case NodeKind::Lower: {
        std::string text = argument(0).text;
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return Text(std::move(text));
    }
    case NodeKind::RTrim: {
        std::string text = argument(0).text;
        // All blanks gives npos, and npos + 1 wraps to 0, so the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return Text(std::move(text));
    }
    case NodeKind::LTrim: {
        std::string text = argument(0).text;
        // All blanks gives npos, which the min turns into the text's size, so everything is
        // erased.
        text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
        return Text(std::move(text));
    }
    case NodeKind::Left: {
        const std::string text = argument(0).text;
        return Text(text.substr(0, static_cast<std::size_t>(node.first)));
    }
    case NodeKind::Right: {
        const std::string text = argument(0).text;
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(node.first));
        return Text(text.substr(text.size() - count));
    }
    case NodeKind::Substr: {
        const std::string text = argument(0).text;
        // SUBSTR's start is at least 1 from the parser, so subtracting 1 cannot wrap; a start past
        // the end gives an empty text.
        const auto start = static_cast<std::size_t>(node.first - 1);
        if (start >= text.size())
            return Text({});
        return Text(node.second < 0 ? text.substr(start) : text.substr(start, static_cast<std::size_t>(node.second)));
    }
    case NodeKind::Str: return Text(FormatDecimal(argument(0).number, node.first, node.second));
    case NodeKind::Dtos: return Text(argument(0).text);
    // The record's first byte is the deletion flag; '*' marks a deleted record.
    case NodeKind::Deleted: return Logical(!record.empty() && record[0] == '*');
    case NodeKind::Empty: return Logical(IsEmpty(argument(0)));
    case NodeKind::Compare: return Logical(CompareValues(node.op, argument(0), argument(1)));
    // && and || stop early, so the right side, and any short-record error it would throw, is not
    // evaluated when the left side decides.
    case NodeKind::And: return Logical(argument(0).logical && argument(1).logical);
    case NodeKind::Or: return Logical(argument(0).logical || argument(1).logical);
    case NodeKind::Not: return Logical(!argument(0).logical);
    }
    return {};
}

}  // namespace

KeyExpression::KeyExpression(std::shared_ptr<const Node> root) : root_(std::move(root)) {}

KeyExpression KeyExpression::Parse(std::string_view text, const std::vector<FieldDescriptor>& fields)
{
    Parser parser(text, fields);
    // The parser's unique_ptr becomes the shared root, so copies of a KeyExpression share one
    // tree. Any syntax or type error throws Error here.
    return KeyExpression(parser.ParseWhole());
}

ValueType KeyExpression::Type() const
{
    return root_->type;
}

std::size_t KeyExpression::Width() const
{
    return root_->width;
}

bool KeyExpression::IsSingleField() const
{
    // True for "NAME" and "(NAME)", but not for "UPPER(NAME)".
    return root_->kind == NodeKind::Field;
}

ExpressionValue KeyExpression::Evaluate(std::string_view record) const
{
    // Throws Error when the record is too short for a column that evaluation reaches.
    return EvaluateNode(*root_, record);
}

}  // namespace korvel::dbase
