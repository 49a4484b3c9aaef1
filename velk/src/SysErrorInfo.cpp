/*
 * Reads, sets and describes the calling thread's last-error code. PreservedError takes the code
 * when constructed and puts it back when destroyed, so cleanup in between cannot change what the
 * caller sees.
 */
#include <Velk/SysErrorInfo.h>

#include <windows.h>

namespace Velk {

void SysErrorInfo::SetError(unsigned long code)
{
    ::SetLastError(code);
}

void SysErrorInfo::ClearError()
{
    SetError(0);
}

unsigned long SysErrorInfo::GetError()
{
    return ::GetLastError();
}

Obrin::AnsiString SysErrorInfo::GetErrorMessage(unsigned long code)
{
    Obrin::AnsiString message;
    char* buffer = 0;
    // The system allocates the text, and buffer stays null for an unknown code, which gives an
    // empty message.
    DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        0, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, 0);
    if (buffer) {
        message = Obrin::AnsiString(buffer, length);
        ::LocalFree(buffer);
    }
    return message;
}

PreservedError::PreservedError() : code(::GetLastError()) {}

PreservedError::~PreservedError()
{
    ::SetLastError(code);
}

} // namespace Velk
