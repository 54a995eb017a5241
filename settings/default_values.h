#pragma once

// The default values record: what the import puts into a field that the file
// does not give, or gives in a form the field refuses. Loaded from and saved to
// the settings file (sections "Defs", "Long Desc", "Options1" to "Options4").

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Built-in "Url" default when the settings file has none.
inline constexpr std::string_view kDefaultProductUrl = "http://www.korvelweb.com/";

// One member per settings key. Texts are single-byte Windows-1252, exactly as
// typed or loaded (not trimmed). List indexes are 0 to 6, or -1 for none.
// Multi-line texts hold CR LF line breaks; after a load every line ends in CR LF.
struct DefaultValues {
    std::string Thumb;
    bool DispBth = false;
    std::string Cat = "Default";
    std::string SDesc;
    std::string Url{kDefaultProductUrl};
    std::int32_t QtyType = 2;
    std::string Buy = "0.00";
    std::string Tax = "0.00";
    std::string Wgt = "1";
    std::string QWgt = "1";
    std::string NMUp = "0.00";
    std::string RMUp = "0.00";
    std::int32_t NShip = 6;
    std::int32_t RShip = 6;
    bool NSpec = false;
    bool RSpec = false;
    std::string Opt1, Opt2, Opt3, Opt4;
    bool NL1 = true, NL2 = true, NL3 = true, NL4 = true;
    std::string LongDesc;
    std::string Options1, Options2, Options3, Options4;

    friend bool operator==(const DefaultValues&, const DefaultValues&) = default;
};

// The lines of a multi-line text. A line ends at CR LF, and also at a lone CR or
// a lone LF (the dialog only makes CR LF; treating the others alike keeps every
// saved line free of line breaks, which a settings line cannot hold). A break at
// the very end closes the last line without starting another, so "" has no
// lines and "\r\n" one empty line.
std::vector<std::string> SplitMultiLineText(std::string_view text);

// Replaces every member by the settings file's value or its built-in default.
// A missing or unreadable file, section or key is not an error. Multi-line
// texts are read from L0 upward up to the first empty or absent line, each line
// followed by CR LF. A list index outside 0 to 6 loads as -1.
void LoadDefaultValues(DefaultValues& values, const std::filesystem::path& settingsFile);

// Writes every member into the settings file: the "Defs" keys in place (text
// members trimmed of blanks and control characters, the record keeps its
// text), then for each multi-line text its section removed and one key per line
// written, untrimmed (no lines: no section). A one-line text that still holds a
// line break after trimming is refused before anything is written, with
// korvel::Error ("The default %s holds a line break; nothing was saved", %s
// the field's caption). Everything is written in one write of the file:
// throws korvel::Error ("Unable to write to %s") when it is refused, which
// leaves the file as it was.
void SaveDefaultValues(const DefaultValues& values, const std::filesystem::path& settingsFile);

}  // namespace korvel
