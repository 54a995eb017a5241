#include "settings/ini_file.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "common/ascii_case.h"
#include "common/error.h"
#include "common/trim.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// The name in lower case, for a lookup that ignores ASCII letter case.
void AppendLowerCase(std::string& out, std::string_view name)
{
    for (char c : name)
        out.push_back(LowerAscii(c));
}

std::string IndexKey(std::string_view section, std::string_view key)
{
    std::string joined;
    joined.reserve(section.size() + 1 + key.size());
    AppendLowerCase(joined, section);
    joined.push_back('\n');
    AppendLowerCase(joined, key);
    return joined;
}

// Splits the file's bytes into lines that keep their own line ends, so that
// joining them gives the file back unchanged.
Lines SplitIntoLines(const std::string& content)
{
    Lines lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t lineFeed = content.find('\n', start);
        const std::size_t end = lineFeed == std::string::npos ? content.size() : lineFeed + 1;
        lines.push_back(content.substr(start, end - start));
        start = end;
    }
    return lines;
}

std::string_view LineEnding(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return line.substr(line.size() - 2);
    if (line.ends_with('\n'))
        return line.substr(line.size() - 1);
    return {};
}

std::string_view LineText(std::string_view line)
{
    return line.substr(0, line.size() - LineEnding(line).size());
}

// The line end that new lines get: the one of the file's first ended line.
std::string NewLineEnding(const Lines& lines)
{
    for (const std::string& line : lines) {
        const std::string_view ending = LineEnding(line);
        if (!ending.empty())
            return std::string(ending);
    }
    return "\r\n";
}

std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view text = TrimAsciiWhiteSpace(LineText(line));
    if (!text.starts_with('['))
        return std::nullopt;
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos || close == 0)
        return std::nullopt;
    return TrimAsciiWhiteSpace(text.substr(1, close - 1));
}

// Position of the "=" of a key line, or npos for a header, comment or other line.
std::size_t EqualsSignOf(std::string_view line)
{
    const std::string_view text = LineText(line);
    const std::string_view trimmed = TrimAsciiWhiteSpace(text);
    if (trimmed.starts_with(';') || SectionName(line))
        return std::string_view::npos;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || TrimAsciiWhiteSpace(text.substr(0, equals)).empty())
        return std::string_view::npos;
    return equals;
}

struct SectionRange {
    std::size_t header;  // index of the "[name]" line
    std::size_t end;     // index of the next header, or the line count
};

std::size_t NextHeader(const Lines& lines, std::size_t from)
{
    while (from < lines.size() && !SectionName(lines[from]))
        ++from;
    return from;
}

std::optional<SectionRange> FindSection(const Lines& lines, std::string_view section, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines[i]);
        if (name && EqualIgnoringAsciiCase(*name, section))
            return SectionRange{i, NextHeader(lines, i + 1)};
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseHexadecimal(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The magnitudes a 32-bit integer holds, one more below zero than above it.
    const std::int64_t limit = negative ? -std::int64_t{std::numeric_limits<std::int32_t>::min()}
                                        : std::int64_t{std::numeric_limits<std::int32_t>::max()};
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> ParseInteger(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHexadecimal(text.substr(2));
    if (text.starts_with('$'))
        return ParseHexadecimal(text.substr(1));
    return ParseDecimal(text);
}

void RequireSingleLine(std::string_view text)
{
    if (text.find_first_of("\r\n") != std::string_view::npos)
        throw std::invalid_argument("settings file names and values must not contain line breaks");
}

std::string LowerCaseName(std::string_view name)
{
    std::string lower;
    AppendLowerCase(lower, name);
    return lower;
}

// The key line with `value` in place of its value: the key's spelling, the
// "=" with the blanks after it and the line end stay.
std::string WithValue(std::string_view line, std::string_view value)
{
    const std::string_view text = LineText(line);
    std::size_t valueStart = EqualsSignOf(line) + 1;
    while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
        ++valueStart;
    return std::string(text.substr(0, valueStart)).append(value).append(LineEnding(line));
}

// Removes every section named `section` with all its lines; true when there was one.
bool EraseSections(Lines& lines, std::string_view section)
{
    Lines kept;
    kept.reserve(lines.size());
    bool erasing = false;
    bool erased = false;
    for (std::string& line : lines) {
        if (const std::optional<std::string_view> name = SectionName(line))
            erasing = EqualIgnoringAsciiCase(*name, section);
        if (erasing)
            erased = true;
        else
            kept.push_back(std::move(line));
    }
    lines = std::move(kept);
    return erased;
}

// Sets the keys in the first section of the name: a present key gets the new
// value in place, the others are put after the section's last key in the
// order given; a missing section is appended at the end of the file.
void SetKeys(Lines& lines, std::string_view section, const std::vector<IniFile::KeyValue>& keys)
{
    if (keys.empty())
        return;
    const std::string ending = NewLineEnding(lines);
    Lines added;
    std::unordered_map<std::string, std::size_t> addedByName;  // lower-case name -> index in `added`
    auto add = [&](const IniFile::KeyValue& entry) {
        const auto [found, isNew] = addedByName.try_emplace(LowerCaseName(entry.key), added.size());
        if (isNew)
            added.push_back(entry.key + "=" + entry.value + ending);
        else
            added[found->second] = WithValue(added[found->second], entry.value);
    };

    const std::optional<SectionRange> range = FindSection(lines, section);
    if (!range) {
        if (!lines.empty() && LineEnding(lines.back()).empty())
            lines.back() += ending;
        std::string header = "[";  // built by appending: GCC 12 warns falsely on "[" + text
        header.append(section).append("]").append(ending);
        lines.push_back(std::move(header));
        for (const IniFile::KeyValue& entry : keys)
            add(entry);
        lines.insert(lines.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        return;
    }
    std::unordered_map<std::string, std::size_t> present;  // lower-case name -> line of its first key
    std::size_t insertAt = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const std::size_t equals = EqualsSignOf(lines[i]);
        if (equals == std::string_view::npos)
            continue;
        present.try_emplace(LowerCaseName(TrimAsciiWhiteSpace(std::string_view(lines[i]).substr(0, equals))), i);
        insertAt = i + 1;
    }
    for (const IniFile::KeyValue& entry : keys) {
        const auto found = present.find(LowerCaseName(entry.key));
        if (found != present.end())
            lines[found->second] = WithValue(lines[found->second], entry.value);
        else
            add(entry);
    }
    if (added.empty())
        return;
    if (LineEnding(lines[insertAt - 1]).empty())
        lines[insertAt - 1] += ending;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path))
{
    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    if (!fs::exists(status))
        return;
    // Only a regular file is opened: a folder or a pipe in its place is not a
    // settings file, and opening a pipe could wait for ever.
    if (!fs::is_regular_file(status)) {
        readable_ = false;
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        readable_ = false;
        return;
    }
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    lines_ = SplitIntoLines(content);
    IndexKeys();
}

void IniFile::IndexKeys()
{
    keyLines_.clear();
    std::unordered_set<std::string> seenSections;  // lower-case names
    bool readable = false;  // inside the first section of its name
    std::string section;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line = lines_[i];
        if (const std::optional<std::string_view> name = SectionName(line)) {
            section.clear();
            AppendLowerCase(section, *name);
            readable = seenSections.insert(section).second;  // only the first section of a name is read
            continue;
        }
        if (!readable)
            continue;
        const std::size_t equals = EqualsSignOf(line);
        if (equals != std::string_view::npos)
            keyLines_.emplace(IndexKey(section, TrimAsciiWhiteSpace(line.substr(0, equals))), i);  // the first of a name stays
    }
}

const std::string* IniFile::FindKeyLine(std::string_view section, std::string_view key) const
{
    const auto found = keyLines_.find(IndexKey(section, key));
    return found == keyLines_.end() ? nullptr : &lines_[found->second];
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    const std::string* keyLine = FindKeyLine(section, key);
    if (keyLine == nullptr)
        return std::string(defaultValue);
    const std::string_view line = *keyLine;
    std::string_view value = TrimAsciiWhiteSpace(LineText(line).substr(EqualsSignOf(line) + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, kMaxReadLength));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const
{
    // An absent key reads as "", which does not parse either.
    return ParseInteger(ReadString(section, key, {})).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    const std::optional<SectionRange> range = FindSection(lines_, section);
    if (!range)
        return names;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const std::string_view line = lines_[i];
        const std::size_t equals = EqualsSignOf(line);
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = TrimAsciiWhiteSpace(line.substr(0, equals));
        const auto found = keyLines_.find(IndexKey(section, name));
        if (found != keyLines_.end() && found->second == i)  // not a later repeat of the name
            names.emplace_back(name);
    }
    return names;
}

void IniFile::WriteChanges(const std::vector<SectionChange>& changes)
{
    for (const SectionChange& change : changes) {
        RequireSingleLine(change.section);
        for (const KeyValue& entry : change.keys) {
            RequireSingleLine(entry.key);
            RequireSingleLine(entry.value);
        }
    }
    Lines lines = lines_;
    bool changed = false;
    for (const SectionChange& change : changes) {
        if (change.replace && EraseSections(lines, change.section))
            changed = true;
        if (!change.keys.empty())
            changed = true;
        SetKeys(lines, change.section, change.keys);
    }
    if (changed)
        Commit(std::move(lines));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    WriteChanges({{std::string(section), false, {{std::string(key), std::string(value)}}}});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::EraseSection(std::string_view section)
{
    WriteChanges({{std::string(section), true, {}}});
}

void IniFile::Commit(std::vector<std::string> lines)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    const bool exists = fs::exists(status);
    if (!readable_ || (exists && !fs::is_regular_file(status)) ||
        (exists && (status.permissions() & fs::perms::owner_write) == fs::perms::none))
        ThrowWriteError();

    fs::path temporary = path_;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
        ThrowWriteError();
    for (const std::string& line : lines)
        out << line;
    out.close();
    std::error_code renameError;
    if (out) {
        if (exists)  // keep the file's permissions; a failure here is no reason to refuse
            fs::permissions(temporary, status.permissions(), ec);
        fs::rename(temporary, path_, renameError);
    }
    if (!out || renameError) {
        fs::remove(temporary, ec);
        ThrowWriteError();
    }
    lines_ = std::move(lines);
    IndexKeys();
}

void IniFile::ThrowWriteError() const
{
    std::error_code ec;
    const fs::path fullPath = fs::absolute(path_, ec);
    throw Error("Unable to write to " + (ec ? path_ : fullPath).string());
}

}  // namespace korvel
