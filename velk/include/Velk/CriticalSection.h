#pragma once
// An in-process recursive lock and its scoped guard. The system section is
// allocated by the object, so the object may be shared by pointer but never
// copied.
#include <Velk/Export.h>
#include <Velk/Object.h>

namespace Velk {

class VELK_API CriticalSection : public Object {
public:
    CriticalSection();
    virtual ~CriticalSection();

    void Enter();
    bool TryEnter();
    void Leave();

    class VELK_API Lock {
    public:
        explicit Lock(CriticalSection& cs) : section(&cs) { section->Enter(); }
        explicit Lock(CriticalSection* cs) : section(cs) { section->Enter(); }
        ~Lock() { section->Leave(); }

    private:
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        CriticalSection* section;
    };

private:
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void* section;
};

} // namespace Velk
