#include "import/value_check.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalogue/catalogue.h"
#include "import/number_rules.h"
#include "import/text_rules.h"

namespace korvel {
namespace {

constexpr int kWeightField = 14;
constexpr int kQtyWeightField = 15;

[[noreturn]] void RejectFieldIndex(int field)
{
    throw std::out_of_range("not a product field index: " + std::to_string(field));
}

std::optional<std::string> AcceptDecimal(std::string_view text, char decimalSeparator)
{
    std::optional<std::string> normal = NormalizeDecimal(text, decimalSeparator);
    // The normal form reads back below zero exactly when it begins with "-": a
    // negative value that rounded to zero has become "0.00" and passes.
    if (!normal || normal->front() == '-')
        return std::nullopt;
    return normal;
}

std::optional<std::string> AcceptWholeNumber(std::string_view text, std::int32_t lowest, std::int32_t highest)
{
    std::optional<WholeNumber> number = NormalizeWholeNumber(text);
    if (!number || number->value < lowest || number->value > highest)
        return std::nullopt;
    return std::move(number->text);
}

std::string FlagText(std::string_view text)
{
    switch (text.front()) {
    case '1':
    case 'T':
    case 'Y':
    case 't':
    case 'y':
        return std::string(BoolText[true]);
    default:
        return std::string(BoolText[false]);
    }
}

// Every "~~" becomes CR LF. Scanning left to right replaces the leftmost pair
// each time, since the CR LF put in can never form a new pair.
std::string MultiLineText(std::string_view text)
{
    std::string result(text);
    for (std::size_t i = result.find('~'); i != std::string::npos; i = result.find('~', i)) {
        if (i + 1 < result.size() && result[i + 1] == '~') {
            result[i] = '\r';
            result[i + 1] = '\n';
            i += 2;
        } else {
            ++i;
        }
    }
    return result;
}

// The field's text form of a trimmed, non-empty value, or empty when the
// field's rule refuses it.
std::optional<std::string> ApplyFieldRule(std::string_view text, int field, char decimalSeparator)
{
    const Db_Type& type = Db_Fields[field];
    switch (type.Kind) {
    case fkText:
        if (text.size() > static_cast<std::size_t>(type.Size))
            return std::nullopt;  // refused whole, never cut
        return std::string(text);
    case fkDecimal:
        return AcceptDecimal(text, decimalSeparator);
    case fkInteger:
        if (field == kWeightField || field == kQtyWeightField)
            return AcceptWholeNumber(text, 1, std::numeric_limits<std::int32_t>::max());
        return AcceptWholeNumber(text, 0, 6);  // shipping tables and quantity display types
    case fkBoolean:
        return FlagText(text);
    case fkMemo:
        return MultiLineText(text);
    default:
        RejectFieldIndex(field);
    }
}

std::string FlagDefault(bool flag)
{
    return std::string(BoolText[flag]);
}

}  // namespace

std::string CheckFieldValue(std::string_view value, int field, CellStatus& status,
                            std::int32_t& missingCodeCount, const DefaultValues& defaults,
                            char decimalSeparator)
{
    if (field < 0 || field >= kFieldCount)
        RejectFieldIndex(field);
    const std::string_view trimmed = TrimControlAndBlanks(value);
    if (trimmed.empty()) {
        status = csOmitted;
        return GetDefaultValue(field, missingCodeCount, defaults);
    }
    std::optional<std::string> accepted = ApplyFieldRule(trimmed, field, decimalSeparator);
    if (!accepted) {
        status = csInvalid;
        return GetDefaultValue(field, missingCodeCount, defaults);
    }
    return std::move(*accepted);
}

std::string GetDefaultValue(int field, std::int32_t& missingCodeCount, const DefaultValues& defaults)
{
    switch (field) {
    case 0:
        ++missingCodeCount;  // the row gets an automatic code after the import
        return {};
    case 1: return defaults.Cat;
    case 2: return defaults.SDesc;
    case 3: return defaults.Buy;
    case 4: return defaults.Tax;
    case 5: return defaults.NMUp;
    case 6: return defaults.RMUp;
    case 7: return defaults.Url;
    case 8: return FlagDefault(defaults.NSpec);
    case 9: return FlagDefault(defaults.RSpec);
    case 10: return std::to_string(defaults.NShip);
    case 11: return std::to_string(defaults.RShip);
    case 12: return defaults.Thumb;
    case 13: return FlagDefault(defaults.DispBth);
    case 14: return defaults.Wgt;
    case 15: return defaults.QWgt;
    case 16: return defaults.Opt1;
    case 17: return FlagDefault(defaults.NL1);
    case 18: return defaults.Options1;
    case 19: return defaults.Opt2;
    case 20: return FlagDefault(defaults.NL2);
    case 21: return defaults.Options2;
    case 22: return defaults.Opt3;
    case 23: return FlagDefault(defaults.NL3);
    case 24: return defaults.Options3;
    case 25: return defaults.Opt4;
    case 26: return FlagDefault(defaults.NL4);
    case 27: return defaults.Options4;
    case 28: return defaults.LongDesc;
    case 29: return std::to_string(defaults.QtyType);
    default:
        RejectFieldIndex(field);
    }
}

}  // namespace korvel
