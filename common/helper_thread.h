#pragma once

#include <functional>

#include <pthread.h>
#include <sched.h>

namespace korvel {

// A thread that shares a job with the thread that starts it, both working at
// once. It starts on another core than its starter's: a new thread otherwise
// often waits in its starter's run queue, behind its busy starter, for 1 to 4
// ms until the scheduler moves it to the idle core. Once running it may move
// to any core its starter may use. Joined when destroyed, as std::jthread is.
class HelperThread {
public:
    // Throws std::system_error when no thread can be started.
    explicit HelperThread(std::function<void()> work);
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

private:
    static void* Run(void* self);

    std::function<void()> work_;
    cpu_set_t starterCores_;
    bool knownCores_ = false;
    pthread_t thread_{};
};

}  // namespace korvel
