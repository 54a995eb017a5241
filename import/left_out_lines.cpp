/*
 * Turns the counts of left-out lines into sentences for the user, the NUL's sentence before the
 * blank lines' one, each only when it has something to say.
 */
#include "import/left_out_lines.h"

namespace korvel {
namespace {

std::string Lines(std::uint64_t count)
{
    // Lines(1) gives "1 line", Lines(3) gives "3 lines".
    return std::to_string(count) + (count == 1 ? " line" : " lines");
}

}  // namespace

std::vector<std::string> DescribeLeftOutLines(const LeftOutLines& leftOut)
{
    std::vector<std::string> sentences;
    if (leftOut.unread.Any()) {
        const std::string line = std::to_string(leftOut.nulLine);
        std::string what;
        if (leftOut.unread.restOfLine)
            what = "the rest of line " + line;
        if (leftOut.unread.lines != 0)
            what += (what.empty() ? "" : " and ") + Lines(leftOut.unread.lines) + " after it";
        // One thing unread: the rest of the line alone, or one line alone.
        const bool singular = leftOut.unread.lines == (leftOut.unread.restOfLine ? 0 : 1);
        sentences.push_back("A NUL byte on line " + line + " ends what is read of the file: " + what +
                            (singular ? " was" : " were") + " not read.");
    }
    if (leftOut.blankLines != 0)
        sentences.push_back(Lines(static_cast<std::uint64_t>(leftOut.blankLines)) +
                            " without content (empty, or only tabs and blanks) " +
                            (leftOut.blankLines == 1 ? "was" : "were") + " skipped.");
    return sentences;
}

}  // namespace korvel
