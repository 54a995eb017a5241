#include "common/helper_thread.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <cfloat>
#include <chrono>
#include <thread>

namespace korvel {
namespace {

#ifdef _WIN32
using Cores = DWORD_PTR;

// Setting a thread's mask returns its previous one: set the process's and put it back.
Cores CurrentCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    EXPECT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), process);
    EXPECT_NE(previous, 0u);
    SetThreadAffinityMask(GetCurrentThread(), previous);
    return previous;
}

bool SameCores(Cores a, Cores b) { return a == b; }

// Restricts the calling thread to one core while it lives.
class OnOneCore {
public:
    OnOneCore() : before_(CurrentCores())
    {
        EXPECT_NE(SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << GetCurrentProcessorNumber()), 0u);
    }
    ~OnOneCore() { SetThreadAffinityMask(GetCurrentThread(), before_); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    Cores before_;
};
#else
using Cores = cpu_set_t;

Cores CurrentCores()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    EXPECT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    return cores;
}

bool SameCores(const Cores& a, const Cores& b) { return CPU_EQUAL(&a, &b); }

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
#endif

struct Seen {
    std::thread::id thread;
    Cores cores;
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
    const Cores starter = CurrentCores();
    const Seen seen = RunHelper();
    EXPECT_TRUE(SameCores(seen.cores, starter));
}

TEST(HelperThread, StartsWhenItsStarterMayUseOneCoreOnly)
{
    const OnOneCore restricted;
    const Cores starter = CurrentCores();
    const Seen seen = RunHelper();
    EXPECT_NE(seen.thread, std::thread::id());
    EXPECT_TRUE(SameCores(seen.cores, starter));
}

// The smallest step above 1 that a 64-bit significand holds, added on both
// threads: a thread computing with 53 bits loses it (a rate of 17.555 then
// turns into 1.1755 instead of 1.1756).
long double OnePlusSmallestStep()
{
    volatile long double one = 1.0L;
    volatile long double step = LDBL_EPSILON;
    return one + step;
}

TEST(HelperThread, ComputesLongDoubleWithItsStartersPrecision)
{
    const long double here = OnePlusSmallestStep();
    long double there = 0;
    {
        const HelperThread helper([&] { there = OnePlusSmallestStep(); });
    }
    EXPECT_GT(here, 1.0L);
    EXPECT_EQ(there, here);
}

}  // namespace
}  // namespace korvel
