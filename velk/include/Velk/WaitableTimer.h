#pragma once
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>

namespace Velk {

// Called on the thread that set the timer, while it waits alertably, with
// the time at which the timer was signalled.
typedef void (*WaitableTimerRoutine)(const Obrin::DateTime& signalled);

// A kernel waitable timer, named or unnamed.
class VELK_API WaitableTimer : public SystemObject {
public:
    WaitableTimer(bool manualReset, const Obrin::AnsiString& name);
    explicit WaitableTimer(const Obrin::AnsiString& name);
    virtual ~WaitableTimer();

    // dueTime is an absolute instant; period in milliseconds, 0 for once.
    bool Set(const Obrin::DateTime& dueTime, unsigned long period, WaitableTimerRoutine routine,
             bool resume);
    bool Cancel();

private:
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;
};

} // namespace Velk
