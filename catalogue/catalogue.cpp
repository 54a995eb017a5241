/*
 * Looks up a caption by a linear scan of Db_Fields, returning the first exact match's index.
 */
#include "catalogue/catalogue.h"

namespace korvel {

std::int32_t GetFieldIndex(std::string_view caption)
{
    for (std::size_t i = 0; i < Db_Fields.size(); ++i) {
        if (Db_Fields[i].Caption == caption)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

}  // namespace korvel
