#include <Velk/SystemObject.h>

#include <vector>
#include <windows.h>

#include "Check.h"

namespace Velk {

SystemObject::SystemObject(Handle invalid) : handle(invalid), invalidHandle(invalid) {}

SystemObject::~SystemObject()
{
    // A refusal here cannot reach anyone; the caller's last error is kept
    // so that an object going out of scope on a failure path hides nothing.
    PreservedError keep;
    try {
        CloseHandle();
    } catch (...) {}
}

void SystemObject::CloseHandle()
{
    if (handle == invalidHandle) return;
    Check(::CloseHandle(handle) != FALSE, "SystemObject::CloseHandle",
          "::CloseHandle(GetHandle())");
    handle = invalidHandle;
}

int SystemObject::TranslateWaitResult(unsigned long systemResult)
{
    switch (systemResult) {
        case WAIT_IO_COMPLETION: return wrIoCompletion;
        case WAIT_TIMEOUT: return wrTimeout;
        default: return static_cast<int>(static_cast<unsigned int>(systemResult) + 1u);
    }
}

int SystemObject::Wait(unsigned long timeout, bool alertable) const
{
    return TranslateWaitResult(::WaitForSingleObjectEx(handle, timeout, alertable ? TRUE : FALSE));
}

int SystemObject::Wait(const SystemObject* objects, unsigned long count, bool waitAll,
                       unsigned long timeout, bool alertable) const
{
    // No objects to take the handles from: the same answer the system
    // gives for an array it cannot read, instead of a crash here.
    if (count && !objects) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return TranslateWaitResult(WAIT_FAILED);
    }
    std::vector<HANDLE> handles(count);
    for (unsigned long i = 0; i < count; ++i) handles[i] = objects[i].GetHandle();
    return TranslateWaitResult(::WaitForMultipleObjectsEx(count, count ? handles.data() : 0,
                                                          waitAll ? TRUE : FALSE, timeout,
                                                          alertable ? TRUE : FALSE));
}

} // namespace Velk
