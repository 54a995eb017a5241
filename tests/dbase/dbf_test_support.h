#pragma once

// Helpers shared by the DBF, DBT, table and journal tests: a temporary folder,
// whole-file reads and writes, running the independent readers, and the
// message of an error.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "common/error.h"
#include "dbase/table.h"

namespace korvel::dbase::testing {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-dbf-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

struct CommandResult {
    int status = -1;
    std::string output;  // standard output and standard error
};

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, got);
    result.status = pclose(pipe);
    return result;
}

// A script of tests/dbase/readers run by the system's Python 3 (the one with python3-dbf and python3-dbfread).
inline CommandResult RunPythonReader(const std::string& script, const std::string& arguments)
{
    return RunCommand("/usr/bin/python3 " + std::string(KORVEL_SOURCE_DIR) + "/tests/dbase/readers/" + script + " " +
                      arguments);
}

inline std::string Quote(const std::filesystem::path& path)
{
    std::string quoted(1, '\'');
    quoted.append(path.string()).push_back('\'');
    return quoted;
}

// A number as the Python dump scripts print it (repr of a float); empty when unset.
inline std::string PythonFloatText(std::optional<double> value)
{
    if (!value)
        return std::string();
    char text[64];
    std::string result(text, std::to_chars(text, text + sizeof text, *value).ptr);
    return result.find('.') == std::string::npos ? result + ".0" : result;
}

// The message of the korvel::Error that `action` throws, or "" when it throws none.
template <class Action>
std::string MessageOf(Action action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

inline ColumnSpec Column(std::string name, char type, std::uint16_t length, std::uint8_t decimals = 0)
{
    return ColumnSpec{std::move(name), type, length, decimals};
}

}  // namespace korvel::dbase::testing
