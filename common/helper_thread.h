#pragma once

#include <cstdint>
#include <functional>

#ifndef _WIN32
#include <pthread.h>
#include <sched.h>
#endif

namespace korvel {

// A thread that shares a job with the thread that starts it, both working at
// once. It starts on another core than its starter's: a new thread otherwise
// often waits in its starter's run queue, behind its busy starter, for 1 to 4
// ms until the scheduler moves it to the idle core. Once running it may move
// to any core its starter may use. Joined when destroyed, as std::jthread is.
// Its floating-point unit computes as its starter's does: long double with
// the full 64-bit significand, whatever the system gives a new thread.
class HelperThread {
public:
    // Throws std::system_error when no thread can be started.
    explicit HelperThread(std::function<void()> work);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

private:
    std::function<void()> work_;
    bool knownCores_ = false;
#ifdef _WIN32
    static unsigned __stdcall Run(void* self);

    std::uintptr_t starterCores_ = 0;  // the starter's affinity mask
    void* thread_ = nullptr;           // the thread's handle
#else
    static void* Run(void* self);

    cpu_set_t starterCores_;
    pthread_t thread_{};
#endif
};

}  // namespace korvel
