/*
 * Holds the slower field rules behind the inline CheckValueInPlace, and the copying
 * CheckFieldValue. A normal form that fits is written back over the value's own bytes, else into
 * the caller's spill string, so the returned view points into one of the two. CheckFieldValue
 * works on a private copy, so the caller's value stays untouched, and it takes GetDefaultValue's
 * text whenever the check does not give csValid.
 */
#include "import/value_check.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "catalogue/catalogue.h"
#include "import/number_rules.h"
#include "common/trim.h"

namespace korvel {
namespace {

// Puts a normal form that differs from the value in the value's place when it
// fits there, else into `spill`.
std::string_view Place(std::string_view normal, char* value, std::size_t length, std::string& spill)
{
    // A normal form no longer than the value overwrites its start; the bytes past the new length
    // stay but lie outside the returned view.
    if (normal.size() <= length) {
        std::memmove(value, normal.data(), normal.size());
        return {value, normal.size()};
    }
    // A longer normal form goes to spill, so the returned view holds only until spill is next
    // changed or destroyed.
    spill.assign(normal);
    return spill;
}

std::string FlagDefault(bool flag)
{
    // Indexed by the flag, as FlagText is, so a flag's default reads the same as an imported flag.
    return std::string(BoolText[flag]);
}

}  // namespace

void RejectFieldIndex(int field)
{
    throw std::out_of_range("not a product field index: " + std::to_string(field));
}

CheckedValue CheckDecimalInPlace(char* value, std::size_t length, char decimalSeparator, std::string& spill)
{
    const std::string_view text(value, length);
    char shortForm[kShortDecimalLongest];
    // The short path is tried first; a length of zero means it did not settle the value, and the
    // full normaliser decides.
    if (const std::size_t shortLength = NormalizeShortDecimal(text, decimalSeparator, shortForm))
        return {csValid, Place({shortForm, shortLength}, value, length, spill)};
    const std::optional<std::string> normal = NormalizeDecimalFully(text, decimalSeparator);
    // The normal form reads back below zero exactly when it begins with "-": a
    // negative value that rounded to zero has become "0.00" and passes.
    if (!normal || normal->front() == '-')
        return {csInvalid, text};
    return {csValid, Place(*normal, value, length, spill)};
}

CheckedValue CheckWholeNumberInPlace(char* value, std::size_t length, std::int32_t lowest, std::int32_t highest,
                                     std::string& spill)
{
    const std::optional<WholeNumber> number = NormalizeWholeNumber({value, length});
    // Outside the range, the trimmed bytes are returned unchanged; for example, table number 7
    // against 0 to 6.
    if (!number || number->value < lowest || number->value > highest)
        return {csInvalid, {value, length}};
    return {csValid, Place(number->text, value, length, spill)};
}

std::string_view MultiLineText(char* value, std::size_t length)
{
    char* const end = value + length;
    // memchr jumps to each '~'; a pair becomes CR LF in place at the same length, and the scan
    // moves past both bytes, so "~~~" gives CR LF and then a lone "~".
    for (char* p = value; (p = static_cast<char*>(std::memchr(p, '~', static_cast<std::size_t>(end - p)))) != nullptr;) {
        if (p + 1 < end && p[1] == '~') {
            p[0] = '\r';
            p[1] = '\n';
            p += 2;
        } else {
            ++p;
        }
    }
    return {value, length};
}

std::string CheckFieldValue(std::string_view value, int field, CellStatus& status,
                            std::int32_t& missingCodeCount, const DefaultValues& defaults,
                            char decimalSeparator)
{
    std::string text(value);
    std::string spill;
    const CheckedValue checked = CheckValueInPlace(text.data(), text.size(), field, decimalSeparator, spill);
    // csOmitted and csInvalid both take the default, while status keeps which of the two it was.
    if (checked.status != csValid) {
        status = checked.status;
        return GetDefaultValue(field, missingCodeCount, defaults);
    }
    // Copied out before text and spill, which the view may point into, go out of scope.
    return std::string(checked.text);
}

std::string GetDefaultValue(int field, std::int32_t& missingCodeCount, const DefaultValues& defaults)
{
    // Checked before the cast, so an index outside 0 to kFieldCount - 1 throws std::out_of_range
    // instead of reaching the switch.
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
    // Reached only for a Field value the switch does not name; RejectFieldIndex never returns.
    RejectFieldIndex(field);
}

}  // namespace korvel
