#include <Obrin/AnsiString.h>

#include <windows.h>

namespace Obrin {

void DebugMsg(const char* text)
{
    if (text) // the system call is not defined for null
        ::OutputDebugStringA(text);
}

} // namespace Obrin
