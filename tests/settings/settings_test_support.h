/*
 * Gives each settings test its own folder under the system temporary folder, named from the gtest
 * suite, the test name and the process id, plus helpers that write or read a whole file as raw
 * bytes and return a korvel::Error's message. Construct ScratchFolder only while a test body runs,
 * because the folder name comes from gtest's current test.
 */
#pragma once

// A private scratch folder per test and whole-file helpers for the settings tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/error.h"

namespace korvel::test {

class ScratchFolder {
public:
    ScratchFolder()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("korvel_settings_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                 std::to_string(getpid()));
        // Clears anything a previous run with the same suite, test name and process id left
        // behind, so every test starts from an empty folder.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Binary mode keeps line ends byte for byte, and trunc drops older content. The parent folder must
// already exist.
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    // When the file cannot be opened the iterator range is empty, so the result is "".
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The message of the korvel::Error that `action` throws, or "" when it throws none.
template <typename Action>
std::string ErrorMessageOf(Action&& action)
{
    // Only korvel::Error is caught; any other exception still reaches the test.
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

}  // namespace korvel::test
