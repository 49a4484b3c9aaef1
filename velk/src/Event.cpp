/*
 * Wraps a kernel event whose handle is kept by SystemObject; a failed creation leaves it at zero,
 * the invalid value.
 */
#include <windows.h>
#include <Velk/Event.h>

namespace Velk {

namespace {
HANDLE H(const Event& e)
{
    return reinterpret_cast<HANDLE>(e.GetHandle());
}
} // namespace

Event::Event(bool manualReset, bool initialState, const Obrin::AnsiString& name) : SystemObject(0)
{
    // A null name asks for an unnamed event. A name already in use opens the existing event, and
    // both state arguments are then ignored.
    const char* n = name.IsEmpty() ? nullptr : name.CharPointer();
    SetHandle(reinterpret_cast<Handle>(::CreateEventA(nullptr, manualReset, initialState, n)));
}

Event::~Event()
{
    try {
        CloseHandle();
    } catch (...) {}
}

bool Event::Set()
{
    return ::SetEvent(H(*this)) != FALSE;
}
bool Event::Reset()
{
    return ::ResetEvent(H(*this)) != FALSE;
}
// Releases only threads waiting at this moment, then resets.
bool Event::Pulse()
{
    return ::PulseEvent(H(*this)) != FALSE;
}

} // namespace Velk
