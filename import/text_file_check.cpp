/*
 * Judges a file's first block as text by counting control bytes, after dropping the NULs at its
 * end.
 */
#include "import/text_file_check.h"

namespace korvel {

bool LooksLikeText(std::string_view firstBlock)
{
    std::string_view judged = firstBlock.substr(0, kFirstBlockSize);
    while (!judged.empty() && judged.back() == '\0')
        judged.remove_suffix(1);
    std::size_t controls = 0;
    for (const char c : judged) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
            ++controls;
    }
    // For example, 200 bytes with 25 control bytes: 25 is more than 3, and 250 is not below 200,
    // so the block is not text.
    return controls <= 3 || controls * 10 < judged.size();
}

}  // namespace korvel
