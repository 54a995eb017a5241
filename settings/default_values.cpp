/*
 * Loads and saves DefaultValues through two tables. kDefsKeys ties each one-line key of "Defs" to
 * a member pointer of one of three types, and kMultiLineSections ties each multi-line text to a
 * section of numbered L keys. A compile-time check makes the two tables cover every product field
 * but Code exactly once. A load reads each entry with the built-in record's member as its
 * fallback. A save first checks every one-line text, then gathers all keys and sections into one
 * change list, which a single WriteChanges call writes.
 */
#include "settings/default_values.h"

#include <array>
#include <type_traits>
#include <variant>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/trim.h"
#include "settings/ini_file.h"

namespace korvel {
namespace {

constexpr std::string_view kDefsSection = "Defs";

using MemberPointer = std::variant<std::string DefaultValues::*, bool DefaultValues::*, std::int32_t DefaultValues::*>;

// One "Defs" key and the member it fills; the variant's alternative decides whether it is read and
// written as text, as a flag or as a list index.
struct DefsKey {
    std::string_view key;
    MemberPointer member;
    Field field;  // the field whose default it is
};

// The keys of "Defs" in the order a save writes them.
constexpr std::array<DefsKey, 24> kDefsKeys{{
    {"Thumb", &DefaultValues::Thumb, Field::ThumbNailImage},
    {"DispBth", &DefaultValues::DispBth, Field::DisplayBoth},
    {"Cat", &DefaultValues::Cat, Field::Category},
    {"SDesc", &DefaultValues::SDesc, Field::ShortDesc},
    {"Url", &DefaultValues::Url, Field::UrlAddress},
    {"QtyType", &DefaultValues::QtyType, Field::QtyDisplayType},
    {"Buy", &DefaultValues::Buy, Field::BuyPrice},
    {"Tax", &DefaultValues::Tax, Field::TaxRate},
    {"Wgt", &DefaultValues::Wgt, Field::Weight},
    {"QWgt", &DefaultValues::QWgt, Field::QtyWeight},
    {"NMUp", &DefaultValues::NMUp, Field::NormalMarkUp},
    {"RMUp", &DefaultValues::RMUp, Field::ResellerMarkUp},
    {"NShip", &DefaultValues::NShip, Field::NShipTable},
    {"RShip", &DefaultValues::RShip, Field::RShipTable},
    {"NSpec", &DefaultValues::NSpec, Field::NSpecial},
    {"RSpec", &DefaultValues::RSpec, Field::RSpecial},
    {"Opt1", &DefaultValues::Opt1, Field::Option1Title},
    {"Opt2", &DefaultValues::Opt2, Field::Option2Title},
    {"Opt3", &DefaultValues::Opt3, Field::Option3Title},
    {"Opt4", &DefaultValues::Opt4, Field::Option4Title},
    {"NL1", &DefaultValues::NL1, Field::Option1NewLine},
    {"NL2", &DefaultValues::NL2, Field::Option2NewLine},
    {"NL3", &DefaultValues::NL3, Field::Option3NewLine},
    {"NL4", &DefaultValues::NL4, Field::Option4NewLine},
}};

// One multi-line default, kept as its own section with keys L0, L1 and onward.
struct MultiLineSection {
    std::string_view section;
    std::string DefaultValues::*member;
    Field field;
};

constexpr std::array<MultiLineSection, 5> kMultiLineSections{{
    {"Long Desc", &DefaultValues::LongDesc, Field::LongDescription},
    {"Options1", &DefaultValues::Options1, Field::Option1Options},
    {"Options2", &DefaultValues::Options2, Field::Option2Options},
    {"Options3", &DefaultValues::Options3, Field::Option3Options},
    {"Options4", &DefaultValues::Options4, Field::Option4Options},
}};

// Every product field but Code (whose default is always empty) has exactly one
// settings key or section.
constexpr bool EveryFieldButCodeHasOneDefault()
{
    // Counts, per field index, how many table entries name that field; a duplicate or a gap makes
    // the static_assert fail at compile time.
    std::array<int, kFieldCount> uses{};
    for (const DefsKey& entry : kDefsKeys)
        ++uses[static_cast<std::size_t>(FieldIndex(entry.field))];
    for (const MultiLineSection& entry : kMultiLineSections)
        ++uses[static_cast<std::size_t>(FieldIndex(entry.field))];
    for (int field = 0; field < kFieldCount; ++field) {
        if (uses[static_cast<std::size_t>(field)] != (field == kCodeFieldIndex ? 0 : 1))
            return false;
    }
    return true;
}
static_assert(EveryFieldButCodeHasOneDefault());

// Upper bound that a load applies to QtyType, NShip and RShip.
constexpr std::int32_t kLastListIndex = 6;

std::string LineKey(std::size_t line)
{
    std::string key = "L";  // built by appending: GCC 12 warns falsely on "L" + text
    key += std::to_string(line);
    return key;
}

std::string ReadMultiLineText(const IniFile& ini, std::string_view section)
{
    std::string text;
    // An empty or absent key ends the read; for example, L0 "a" with no L1 gives "a\r\n".
    for (std::size_t i = 0;; ++i) {
        const std::string line = ini.ReadString(section, LineKey(i), "");
        if (line.empty())
            return text;
        text += line;
        text += "\r\n";
    }
}

// A one-line member is saved trimmed; a line break left inside would end its
// line in the file. Checked for every member before the save writes anything.
void RequireOneLineTexts(const DefaultValues& values)
{
    // Only the string members are checked; flags and list indexes cannot hold a break.
    for (const DefsKey& entry : kDefsKeys) {
        const auto* member = std::get_if<std::string DefaultValues::*>(&entry.member);
        if (member == nullptr)
            continue;
        // Uses the same trim that the save applies, so only a break that would stay in the written
        // value is refused.
        if (TrimControlBlanksAndDelete(values.**member).find_first_of("\r\n") != std::string_view::npos)
            throw Error("The default " + std::string(FieldEntry(entry.field).Caption) +
                        " holds a line break; nothing was saved");
    }
}

}  // namespace

std::vector<std::string> SplitMultiLineText(std::string_view text)
{
    std::vector<std::string> lines;
    // Each turn takes one line; for example, "a\r\nb\n" gives "a" and then "b", and the loop stops
    // once text is empty, so the final LF starts no empty line.
    while (!text.empty()) {
        const std::size_t lineBreak = text.find_first_of("\r\n");
        lines.emplace_back(text.substr(0, lineBreak));
        if (lineBreak == std::string_view::npos)
            break;
        // Only a CR directly followed by LF counts as one break; "\n\r" is two breaks and gives
        // two empty lines.
        const bool crLf = text.substr(lineBreak).starts_with("\r\n");
        text.remove_prefix(lineBreak + (crLf ? 2 : 1));
    }
    return lines;
}

void LoadDefaultValues(DefaultValues& values, const std::filesystem::path& settingsFile)
{
    const IniFile ini(settingsFile);
    // A default-constructed record supplies each fallback, so a missing key gets the built-in
    // value, not the member's current one.
    const DefaultValues builtIn;
    for (const DefsKey& entry : kDefsKeys) {
        // The lambda is instantiated once per alternative, and if constexpr picks the reader that
        // matches the member's type.
        std::visit(
            [&](auto member) {
                using Member = std::remove_reference_t<decltype(values.*member)>;
                if constexpr (std::is_same_v<Member, std::string>) {
                    values.*member = ini.ReadString(kDefsSection, entry.key, builtIn.*member);
                } else if constexpr (std::is_same_v<Member, bool>) {
                    values.*member = ini.ReadBool(kDefsSection, entry.key, builtIn.*member);
                } else {
                    const std::int32_t index = ini.ReadInteger(kDefsSection, entry.key, builtIn.*member);
                    values.*member = (index >= 0 && index <= kLastListIndex) ? index : -1;
                }
            },
            entry.member);
    }
    // An absent section, or an empty L0, loads as the empty text.
    for (const MultiLineSection& entry : kMultiLineSections)
        values.*entry.member = ReadMultiLineText(ini, entry.section);
}

void SaveDefaultValues(const DefaultValues& values, const std::filesystem::path& settingsFile)
{
    RequireOneLineTexts(values);
    // "Defs" is written in place, unlike the multi-line sections below, which are replaced whole.
    IniFile::SectionChange defs{std::string(kDefsSection), false, {}};
    for (const DefsKey& entry : kDefsKeys) {
        std::visit(
            [&](auto member) {
                using Member = std::remove_cvref_t<decltype(values.*member)>;
                std::string text;
                if constexpr (std::is_same_v<Member, std::string>)
                    text = TrimControlBlanksAndDelete(values.*member);
                else if constexpr (std::is_same_v<Member, bool>)
                    text = values.*member ? "1" : "0";
                else
                    text = std::to_string(values.*member);
                defs.keys.push_back({std::string(entry.key), std::move(text)});
            },
            entry.member);
    }
    // "Defs" comes first in the change list, then the five sections in table order.
    std::vector<IniFile::SectionChange> changes{std::move(defs)};
    for (const MultiLineSection& entry : kMultiLineSections) {
        IniFile::SectionChange section{std::string(entry.section), true, {}};
        // A text with no lines adds a section change with no keys; for example, an empty LongDesc.
        const std::vector<std::string> lines = SplitMultiLineText(values.*entry.member);
        for (std::size_t i = 0; i < lines.size(); ++i)
            section.keys.push_back({LineKey(i), lines[i]});
        changes.push_back(std::move(section));
    }
    IniFile(settingsFile).WriteChanges(changes);
}

}  // namespace korvel
