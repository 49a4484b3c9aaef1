#pragma once
// A wrapper that owns one system handle and can wait on it.
#include <Velk/Export.h>
#include <Velk/Handle.h>
#include <Velk/Object.h>

namespace Velk {

// Results of Wait: 0 failure, i + 1 for the signalled object i, 0x81 + i
// for an abandoned mutex i; 3 and 4 also stand for an APC / I/O completion
// and a time-out, so they are ambiguous in a wait on three or more objects.
enum WaitResult {
    wrFailed = 0,
    wrSignalled = 1,
    wrIoCompletion = 3,
    wrTimeout = 4,
    wrAbandoned = 0x81
};

const unsigned long WaitInfinite = 0xFFFFFFFFUL;

class VELK_API SystemObject : public Object {
public:
    virtual ~SystemObject();

    Handle GetHandle() const { return handle; }
    bool IsValid() const { return handle != invalidHandle; }
    // Takes h without closing the handle held so far.
    void SetHandle(Handle h) { handle = h; }
    void CloseHandle();

    int Wait(unsigned long timeout, bool alertable) const;
    // Waits on objects[0..count-1]; this object takes no part. The objects
    // must be of one class that adds no data (Mutex, Event, ...).
    int Wait(const SystemObject* objects, unsigned long count, bool waitAll, unsigned long timeout,
             bool alertable) const;

    // The system wait result translated into the library's code.
    static int TranslateWaitResult(unsigned long systemResult);

protected:
    explicit SystemObject(Handle invalid);

private:
    SystemObject(const SystemObject&) = delete;
    SystemObject& operator=(const SystemObject&) = delete;

    Handle handle;
    Handle invalidHandle;
};

} // namespace Velk
