#pragma once

#include <cstddef>
#include <functional>

namespace korvel::dbase {

// Told by a long loop of the engine after each row: the rows done so far and
// the loop's total. It may throw to stop the loop; the loop then ends as a
// failure at that row would, and the exception goes on to the caller. An empty
// function is never called.
using RowProgress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace korvel::dbase
