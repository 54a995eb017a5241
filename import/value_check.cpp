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
    switch (type.Rule) {
    case ValueRule::Text:
        if (text.size() > static_cast<std::size_t>(type.Size))
            return std::nullopt;  // refused whole, never cut
        return std::string(text);
    case ValueRule::Decimal:
        return AcceptDecimal(text, decimalSeparator);
    case ValueRule::TableNumber:
        return AcceptWholeNumber(text, 0, 6);
    case ValueRule::PositiveWholeNumber:
        return AcceptWholeNumber(text, 1, std::numeric_limits<std::int32_t>::max());
    case ValueRule::Flag:
        return FlagText(text);
    case ValueRule::MultiLine:
        return MultiLineText(text);
    case ValueRule::None:
        break;
    }
    RejectFieldIndex(field);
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
    if (field < 0 || field >= kFieldCount)
        RejectFieldIndex(field);
    switch (static_cast<Field>(field)) {
    case Field::Code:
        ++missingCodeCount;  // the row gets an automatic code after the import
        return {};
    case Field::Category: return defaults.Cat;
    case Field::ShortDesc: return defaults.SDesc;
    case Field::BuyPrice: return defaults.Buy;
    case Field::TaxRate: return defaults.Tax;
    case Field::NormalMarkUp: return defaults.NMUp;
    case Field::ResellerMarkUp: return defaults.RMUp;
    case Field::UrlAddress: return defaults.Url;
    case Field::NSpecial: return FlagDefault(defaults.NSpec);
    case Field::RSpecial: return FlagDefault(defaults.RSpec);
    case Field::NShipTable: return std::to_string(defaults.NShip);
    case Field::RShipTable: return std::to_string(defaults.RShip);
    case Field::ThumbNailImage: return defaults.Thumb;
    case Field::DisplayBoth: return FlagDefault(defaults.DispBth);
    case Field::Weight: return defaults.Wgt;
    case Field::QtyWeight: return defaults.QWgt;
    case Field::Option1Title: return defaults.Opt1;
    case Field::Option1NewLine: return FlagDefault(defaults.NL1);
    case Field::Option1Options: return defaults.Options1;
    case Field::Option2Title: return defaults.Opt2;
    case Field::Option2NewLine: return FlagDefault(defaults.NL2);
    case Field::Option2Options: return defaults.Options2;
    case Field::Option3Title: return defaults.Opt3;
    case Field::Option3NewLine: return FlagDefault(defaults.NL3);
    case Field::Option3Options: return defaults.Options3;
    case Field::Option4Title: return defaults.Opt4;
    case Field::Option4NewLine: return FlagDefault(defaults.NL4);
    case Field::Option4Options: return defaults.Options4;
    case Field::LongDescription: return defaults.LongDesc;
    case Field::QtyDisplayType: return std::to_string(defaults.QtyType);
    }
    RejectFieldIndex(field);
}

}  // namespace korvel
