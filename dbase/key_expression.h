#pragma once

// dBASE expressions of index tags: the key expression ("CODE",
// "UPPER(NAME)+STR(QTY,5)", "DTOS(WHEN)") and the FOR clause (".NOT. DELETED()
// .AND. QTY > 0"), evaluated over a table's raw record bytes.
//
// Understood: column names (C, N, F, D, L), string, number and .T./.F. literals,
// + on texts, UPPER, LOWER, TRIM, RTRIM, LTRIM, LEFT, RIGHT, SUBSTR, STR, DTOS,
// DELETED, EMPTY, the comparisons = == <> # != < <= > >= $, and .AND. .OR. .NOT.
// Function names may be cut to four letters, as dBASE allows. Anything else makes
// Parse() throw, and a tag with such an expression is one the engine cannot keep.
//
// UPPER and LOWER change only the ASCII letters: how a driver cases bytes >= 0x80
// is not known.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/key_expression_number.h"

namespace korvel::dbase {

enum class ValueType { Character, Number, Date, Logical };

struct ExpressionValue {
    ValueType type = ValueType::Character;
    std::string text;      // Character: the bytes; Date: "YYYYMMDD", or 8 blanks for no date
    DecimalNumber number;  // Number
    bool logical = false;  // Logical
};

class KeyExpression {
public:
    // Throws korvel::Error whose message says what is not understood.
    static KeyExpression Parse(std::string_view text, const std::vector<FieldDescriptor>& fields);

    ValueType Type() const;
    // The widest text a Character expression gives (key length of its tag).
    std::size_t Width() const;
    // True when the expression is one column name and nothing else.
    bool IsSingleField() const;

    // `record` is the table's raw record (deletion flag at byte 0). Throws
    // korvel::Error when it is shorter than the columns the expression reads.
    ExpressionValue Evaluate(std::string_view record) const;

    struct Node;

private:
    explicit KeyExpression(std::shared_ptr<const Node> root);
    std::shared_ptr<const Node> root_;
};

// `text` with a-z turned into A-Z, as UPPER() and name look-ups do.
std::string UpperAscii(std::string_view text);

}  // namespace korvel::dbase
