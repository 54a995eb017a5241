// The helper thread on Windows: _beginthreadex, started suspended so that its
// first core can be set before it runs.

#include "common/helper_thread.h"

#include <process.h>
#include <windows.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace korvel {
namespace {

// Windows starts every thread but the first with a 53-bit x87 significand;
// the program's long double arithmetic (rates, prices) must round alike on
// every thread, so the helper asks for the full 64 bits the first thread has.
void UseFullLongDoublePrecision()
{
    unsigned short control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<unsigned short>(control | 0x0300);  // precision control: 64-bit significand
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The cores the calling thread may use; 0 when they cannot be read.
DWORD_PTR CurrentThreadCores()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 0;
    // Setting a thread's mask returns its previous one: set the process's and put it back.
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), process);
    if (previous != 0)
        SetThreadAffinityMask(GetCurrentThread(), previous);
    return previous;
}

}  // namespace

HelperThread::HelperThread(std::function<void()> work) : work_(std::move(work))
{
    starterCores_ = CurrentThreadCores();
    knownCores_ = starterCores_ != 0;
    const DWORD here = GetCurrentProcessorNumber();
    DWORD_PTR otherCores = starterCores_;
    if (here < sizeof(DWORD_PTR) * 8)
        otherCores &= ~(DWORD_PTR{1} << here);
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &HelperThread::Run, this, CREATE_SUSPENDED, nullptr);
    if (handle == 0)
        throw std::system_error(errno, std::generic_category(), "_beginthreadex");
    thread_ = reinterpret_cast<void*>(handle);
    // The other cores are only advice: where they cannot be given, the thread
    // starts where the system puts it.
    if (knownCores_ && otherCores != 0)
        SetThreadAffinityMask(thread_, otherCores);
    ResumeThread(thread_);
}

HelperThread::~HelperThread()
{
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
}

unsigned __stdcall HelperThread::Run(void* self)
{
    UseFullLongDoublePrecision();
    auto& helper = *static_cast<HelperThread*>(self);
    if (helper.knownCores_)
        SetThreadAffinityMask(GetCurrentThread(), helper.starterCores_);
    helper.work_();
    return 0;
}

}  // namespace korvel
