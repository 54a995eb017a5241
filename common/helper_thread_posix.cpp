/*
 * Starts the helper thread with pthreads on a core other than the caller's. The constructor
 * records the caller's cores and drops its current one from the set, and Run puts back the
 * recorded set before doing the job. The destructor joins the thread.
 */
#include "common/helper_thread.h"

#include <system_error>
#include <utility>

namespace korvel {
namespace {

class ThreadAttributes {
public:
    ThreadAttributes()
    {
        if (const int error = pthread_attr_init(&attributes_); error != 0)
            throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    }
    // Destroys the attributes on every path out of the constructor, including after pthread_create
    // fails.
    ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

}  // namespace

HelperThread::HelperThread(std::function<void()> work) : work_(std::move(work))
{
    CPU_ZERO(&starterCores_);
    knownCores_ = sched_getaffinity(0, sizeof starterCores_, &starterCores_) == 0;
    cpu_set_t otherCores = starterCores_;
    const int here = sched_getcpu();
    // When sched_getcpu fails it returns -1, no core is removed, and the thread may start on the
    // current one.
    if (here >= 0 && here < CPU_SETSIZE)
        CPU_CLR(here, &otherCores);
    // The other cores are only advice: where they cannot be given, or the
    // thread cannot start on them, it starts where the system puts it.
    if (knownCores_ && CPU_COUNT(&otherCores) > 0) {
        ThreadAttributes onOtherCores;
        if (pthread_attr_setaffinity_np(onOtherCores.get(), sizeof otherCores, &otherCores) == 0 &&
            pthread_create(&thread_, onOtherCores.get(), &HelperThread::Run, this) == 0)
            return;
    }
    // Reached when the cores are unknown, no other core is left, or starting on the other cores
    // failed; a failure here throws.
    if (const int error = pthread_create(&thread_, nullptr, &HelperThread::Run, this); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_create");
}

HelperThread::~HelperThread()
{
    pthread_join(thread_, nullptr);
}

void* HelperThread::Run(void* self)
{
    auto& helper = *static_cast<HelperThread*>(self);
    if (helper.knownCores_)
        sched_setaffinity(0, sizeof helper.starterCores_, &helper.starterCores_);
    helper.work_();
    return nullptr;
}

}  // namespace korvel
