#include "dbase/contents_lock.h"

#include <chrono>
#include <thread>

namespace korvel::dbase {

bool WaitForContentsLock(File& dataFile, bool exclusive)
{
    // Long enough for a reader to finish a look at the table, short enough for a user to wait.
    constexpr std::chrono::seconds kLockWait{10};
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (!dataFile.TryLockContents(exclusive)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace korvel::dbase
