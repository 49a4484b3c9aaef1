/*
 * Wraps a heap-allocated Win32 critical section that lives exactly as long as the object. The
 * owning thread may enter again, and each successful entry needs its own Leave.
 */
#include <windows.h>
#include <Velk/CriticalSection.h>

namespace Velk {

namespace {
CRITICAL_SECTION* S(void* p)
{
    return static_cast<CRITICAL_SECTION*>(p);
}
} // namespace

CriticalSection::CriticalSection() : section(new CRITICAL_SECTION)
{
    ::InitializeCriticalSection(S(section));
}

CriticalSection::~CriticalSection()
{
    ::DeleteCriticalSection(S(section));
    // The cast restores the real type, which delete needs.
    delete S(section);
}

void CriticalSection::Enter()
{
    ::EnterCriticalSection(S(section));
}

bool CriticalSection::TryEnter()
{
    // Returns false at once when another thread owns the section.
    return ::TryEnterCriticalSection(S(section)) != FALSE;
}

void CriticalSection::Leave()
{
    ::LeaveCriticalSection(S(section));
}

} // namespace Velk
