#pragma once

// A counting semaphore on a mutex and a condition variable. The standard
// library's semaphores and latch of GCC 12 wait through a shared pool where
// the system has no futex (Windows) and can miss a wake-up there, leaving a
// thread waiting for ever; this one cannot.

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace korvel {

class Semaphore {
public:
    explicit Semaphore(std::ptrdiff_t count = 0) : count_(count) {}

    void Release(std::ptrdiff_t update = 1)
    {
        {
            const std::lock_guard lock(mutex_);
            count_ += update;
        }
        changed_.notify_all();
    }

    void Acquire()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::ptrdiff_t count_;
};

}  // namespace korvel
