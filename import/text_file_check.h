#pragma once

// Whether a file is text at all, judged before its lines fill the grid: an
// executable, a picture or an archive imported as text would give junk
// products.

#include <cstddef>
#include <string_view>

namespace korvel {

inline constexpr std::string_view kNotTextMessage =
    "The file does not hold text: it looks like a program, a picture or an archive. Choose a tab-delimited "
    "text file.";

// The bytes at the start of a file that the judgement looks at.
inline constexpr std::size_t kFirstBlockSize = 4096;

// Judges the first block of a file (its first kFirstBlockSize bytes, or all of
// a shorter file) as a whole: it is text unless at least a tenth of its bytes,
// and more than three, are control bytes other than tab, CR and LF (NUL and
// DEL included). The NULs at the end of the block are left out, so that a text
// padded with NULs stays text; a stray control byte or NUL in a line is far
// below a tenth, and a short file with one or two of them stays text too.
bool LooksLikeText(std::string_view firstBlock);

}  // namespace korvel
