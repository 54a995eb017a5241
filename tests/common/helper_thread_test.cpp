#include "common/helper_thread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <thread>

namespace korvel {
namespace {

cpu_set_t CurrentCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    EXPECT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    return cores;
}

// Restricts the calling thread to one core while it lives.
class OnOneCore {
public:
    OnOneCore() : before_(CurrentCores())
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        EXPECT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    ~OnOneCore() { sched_setaffinity(0, sizeof before_, &before_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t before_;
};

struct Seen {
    std::thread::id thread;
    cpu_set_t cores;
};

Seen RunHelper()
{
    Seen seen{};
    {
        const HelperThread helper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // still working when the starter ends its scope
            seen.thread = std::this_thread::get_id();
            seen.cores = CurrentCores();
        });
    }
    return seen;
}

TEST(HelperThread, RunsItsWorkOnAnotherThreadAndIsJoinedWhenDestroyed)
{
    const Seen seen = RunHelper();
    EXPECT_NE(seen.thread, std::thread::id());
    EXPECT_NE(seen.thread, std::this_thread::get_id());
}

TEST(HelperThread, OnceRunningMayUseEveryCoreItsStarterMay)
{
    const cpu_set_t starter = CurrentCores();
    const Seen seen = RunHelper();
    EXPECT_TRUE(CPU_EQUAL(&seen.cores, &starter));
}

TEST(HelperThread, StartsWhenItsStarterMayUseOneCoreOnly)
{
    const OnOneCore restricted;
    const cpu_set_t starter = CurrentCores();
    const Seen seen = RunHelper();
    EXPECT_NE(seen.thread, std::thread::id());
    EXPECT_TRUE(CPU_EQUAL(&seen.cores, &starter));
}

}  // namespace
}  // namespace korvel
