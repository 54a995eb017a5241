/*
 * Turns korvel-batch's command-line arguments into a BatchOptions, reading them in one
 * left-to-right pass and then checking how the chosen options combine. Options that take a value
 * consume the next argument. A repeated option overwrites the earlier value. Every problem is
 * thrown as std::invalid_argument with a message naming the option. --help and --version skip the
 * combination checks.
 */
#include "batch_options.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace korvel::batch {

namespace {

// The highest price list position --list takes: far past any that a host
// configuration names (the export refuses those with its own message), so
// the bound only keeps the number a plain int.
constexpr int kHighestListPosition = 999999;

// A whole number from `lowest` to `highest`, written in decimal and nothing else.
int ParseNumber(std::string_view text, int lowest, int highest, const std::string& what)
{
    int number = 0;
    // from_chars stops at the first non-digit and reports overflow as an error. For example, "12x"
    // ends before x and is refused, "+5" is refused because from_chars takes no plus sign, and
    // "-1" parses but fails a lowest of 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest)
        throw std::invalid_argument(what + " takes a number from " + std::to_string(lowest) + " to " +
                                    std::to_string(highest) + ", not '" + std::string(text) + "'");
    return number;
}

TextEncoding ParseEncoding(std::string_view name)
{
    // Names are matched exactly, so case matters.
    if (name == "windows-1252")
        return TextEncoding::Windows1252;
    if (name == "utf-8")
        return TextEncoding::Utf8;
    if (name == "auto")
        return TextEncoding::Auto;
    throw std::invalid_argument("--encoding takes windows-1252, utf-8 or auto, not '" + std::string(name) + "'");
}

// Marks each listed field index from 0 to kFieldCount-1. For example, "1,3" sets entries 1 and 3,
// and a repeated index is harmless. An empty list leaves every entry false, and an empty piece
// such as in "1,,3" fails in ParseNumber.
std::array<bool, kFieldCount> ParseReplace(std::string_view list)
{
    std::array<bool, kFieldCount> replace{};
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        replace[static_cast<std::size_t>(ParseNumber(list.substr(0, comma), 0, kFieldCount - 1, "--replace"))] = true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // After "1," the rest is empty but a comma was found, so a trailing comma is refused here
        // rather than read as an empty number.
        if (comma != std::string_view::npos && list.empty())
            throw std::invalid_argument("--replace ends with a comma");
    }
    return replace;
}

}  // namespace

BatchOptions ParseBatchOptions(const std::vector<std::string>& arguments)
{
    BatchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Advances i past the value so it is not read as an option, and throws when the option is
        // the last argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--folder") {
            options.folder = value();
        } else if (argument == "--file") {
            options.file = value();
        } else if (argument == "--header") {
            options.header = true;
        } else if (argument == "--order-from-header") {
            options.orderFromHeader = true;
        } else if (argument == "--decimal-separator") {
            const std::string& separator = value();
            if (separator.size() != 1)
                throw std::invalid_argument("--decimal-separator takes one character");
            options.decimalSeparator = separator[0];
        } else if (argument == "--encoding") {
            options.encoding = ParseEncoding(value());
        } else if (argument == "--grid") {
            options.grid = true;
        } else if (argument == "--report") {
            options.report = value();
            if (options.report.empty())
                throw std::invalid_argument("--report needs a file name");
        } else if (argument == "--list") {
            options.list = ParseNumber(value(), 0, kHighestListPosition, "--list");
        } else if (argument == "--replace") {
            const std::string& fields = value();
            // The word "file" chooses the file's own fields. Any other value is read as an index
            // list.
            options.replaceFileFields = fields == "file";
            if (!options.replaceFileFields)
                options.replace = ParseReplace(fields);
        } else if (argument == "--renumber-codes") {
            options.renumberCodes = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--diff") {
            options.diff = true;
        } else if (argument == "--progress") {
            options.progress = true;
        } else if (argument == "--undo-last") {
            options.undoLast = true;
        } else {
            throw std::invalid_argument("unknown argument: " + argument);
        }
    }
    if (options.help || options.version)
        return options;
    if (options.undoLast) {
        // Only --list is required, and --grid, --report, --dry-run and --file are refused. Options
        // such as --folder or --encoding are not checked here.
        if (!options.list || options.grid || !options.report.empty() || options.dryRun || !options.file.empty())
            throw std::invalid_argument("--undo-last goes with --list N alone (and --progress)");
        return options;
    }
    // At least one action must be chosen. Several together are allowed.
    if (!options.grid && options.report.empty() && !options.list)
        throw std::invalid_argument("say what to do: --grid, --report FILE, --list N or several");
    if (options.orderFromHeader && !options.header)
        throw std::invalid_argument("--order-from-header goes with --header");
    if (options.renumberCodes && !options.list)
        throw std::invalid_argument("--renumber-codes goes with --list");
    if (options.dryRun && !options.list)
        throw std::invalid_argument("--dry-run goes with --list");
    if (options.diff && !options.dryRun)
        throw std::invalid_argument("--diff goes with --dry-run");
    // --progress needs a real run: --list without --dry-run.
    if (options.progress && (!options.list || options.dryRun))
        throw std::invalid_argument("--progress goes with --list N without --dry-run");
    return options;
}

}  // namespace korvel::batch
