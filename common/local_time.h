#pragma once

#include <ctime>

namespace korvel {

// The calendar time of `time` in the local time zone, into a result of the
// caller's own: the shared result of std::localtime would race with another
// thread (a dry run beside the window's thread).
inline std::tm LocalTime(std::time_t time)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    return local;
}

}  // namespace korvel
