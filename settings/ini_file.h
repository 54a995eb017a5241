#pragma once

// Settings files: INI text read and written with the Windows private-profile
// rules, so that a file written by the program, or by hand, reads the same here.
//
// File form
// - "[name]" opens a section (leading blanks allowed; the name is the text
//   between "[" and the last "]", trimmed). Lines before the first section
//   belong to no section and are never read.
// - "key=value": the key is the text before the first "=", the value the text
//   after it, both trimmed of blanks (space, tab, CR, LF, VT, FF).
// - A line whose first non-blank character is ";" is a comment. Other lines
//   (no "=", a "[" without "]") are ignored by reading and kept by writing.
// - Lines end in CR LF or LF; both read alike. A CR that is not followed by LF
//   is part of the line's text.
// - Section and key names match without regard to ASCII letter case.
// - Duplicates: the first section of a name is the one that is read and
//   written; keys inside later sections of the same name are invisible. Inside
//   a section the first key of a name is read and replaced; later ones of the
//   same name stay in the file, unread. EraseSection removes every section of
//   that name.
//
// Ownership and lifetime
// - An IniFile reads the whole file when it is constructed and keeps no handle
//   open. Reads are answered from that copy; every write changes the copy and
//   then replaces the file on disk before it returns. One IniFile serves one
//   load or one save; it does not see changes that others make meanwhile.
//
// Guarantees of a write (WriteChanges, WriteString, WriteInteger, WriteBool,
// EraseSection)
// - Only the touched lines change: other sections, other keys, comments, blank
//   lines and the line ends of the file stay byte for byte. A replaced key
//   keeps its line up to the old value (the key's spelling, the "=" and the
//   blanks around it) and gets the new value in place of the old one. A new key
//   is put after the last key of its section (right after the header when the
//   section has none). A missing section is appended at the end of the file, a
//   missing file is created.
// - New lines take the line end of the file's first line (CR LF for a new file
//   or one without any line end).
// - The file is written as a temporary file "<name>.tmp" in the same folder,
//   then renamed over the old file, so it is never left half written. The
//   rename makes the write visible at once; it is not flushed to the disk
//   beyond what the operating system does on its own.
// - A write that cannot be done throws korvel::Error("Unable to write to
//   <full path of the file>"); the file and this object stay as they were after
//   the previous write. Refused are: a folder that cannot take the temporary
//   file or the rename, a path that names something other than a regular file,
//   an existing file that cannot be read, and an existing file without the
//   owner's write permission (the counterpart of the Windows read-only mark).
// - Section names, key names and values must not contain CR or LF, since one
//   line cannot hold them; such a call throws std::invalid_argument and changes
//   nothing. An EraseSection of a section that is not there writes nothing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvel {

class IniFile {
public:
    // Longest text a read returns; longer values are cut to this many characters.
    static constexpr std::size_t kMaxReadLength = 2047;

    // Reads the file at `path`. A missing file is an empty one; nothing is
    // created until a write.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }

    // The key's value: trimmed, without one pair of enclosing single or double
    // quotes, cut to kMaxReadLength characters. An absent key (or section, or
    // file) gives `defaultValue` unchanged; a present empty value gives "".
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // The value read as with ReadString, then as a 32-bit integer: more than two
    // characters beginning "0x" or "0X", or a text beginning "$", is hexadecimal
    // (at most 32 bits; "$FFFFFFFF" is -1); otherwise an optional "+" or "-" and
    // decimal digits within the 32-bit range. Anything else, and an absent key,
    // gives `defaultValue`.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;

    // ReadInteger with the default 1 or 0; true when the integer is not 0.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // The names of the keys that reads answer in `section`, as the file spells
    // them, in the file's order; empty when there is no such section.
    std::vector<std::string> KeyNames(std::string_view section) const;

    struct KeyValue {
        std::string key;
        std::string value;
    };
    // Keys set in one section, each as WriteString sets it, in this order.
    // With `replace`, every section of that name is removed first, so the
    // section ends up at the end of the file holding exactly these keys (none:
    // no section).
    struct SectionChange {
        std::string section;
        bool replace = false;
        std::vector<KeyValue> keys;
    };
    // Makes the changes in order and replaces the file once: all of them reach
    // the disk, or none does. Throws as WriteString does, before anything is
    // written. Time grows linearly with the size of the file and the changes.
    void WriteChanges(const std::vector<SectionChange>& changes);

    // Writes the text unchanged (a reader later trims it and strips quotes).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the integer in decimal.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Removes the section: its header, its keys and every other line up to the
    // next section header.
    void EraseSection(std::string_view section);

private:
    // Writes `lines` to disk, then takes them as this object's copy.
    void Commit(std::vector<std::string> lines);
    [[noreturn]] void ThrowWriteError() const;
    // Builds keyLines_ from lines_.
    void IndexKeys();
    // The line of the key that reads answer, or nullptr.
    const std::string* FindKeyLine(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
    std::vector<std::string> lines_;  // the file's lines, each with its own line end
    // Line index of every readable key by its section and key name in lower case,
    // joined by a newline (which no name holds), so that a load of n keys stays
    // linear instead of scanning the file for each key.
    std::unordered_map<std::string, std::size_t> keyLines_;
    bool readable_ = true;            // false when the path exists but could not be read as a file
};

}  // namespace korvel
