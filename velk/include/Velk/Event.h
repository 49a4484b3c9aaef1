/*
 * Wraps a kernel event that cannot be copied; with manualReset it stays set until Reset, otherwise
 * releasing one waiter clears it.
 */
#pragma once
#include <Velk/Export.h>
#include <Velk/SystemObject.h>
#include <Obrin/AnsiString.h>

namespace Velk {

// A kernel event, named or unnamed.
class VELK_API Event : public SystemObject {
public:
    Event(bool manualReset, bool initialState, const Obrin::AnsiString& name);
    virtual ~Event();

    bool Set();
    bool Reset();
    bool Pulse();

private:
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
};

} // namespace Velk
