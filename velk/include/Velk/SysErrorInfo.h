#pragma once
// The calling thread's last system error code, shared by every wrapper.
#include <Velk/Export.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API SysErrorInfo {
public:
    static void SetError(unsigned long code);
    static void ClearError();
    static unsigned long GetError();
    // The system's own text, line break included; empty when it has none.
    static Obrin::AnsiString GetErrorMessage(unsigned long code);
};

// Keeps the caller's last-error code across cleanup on a failure path:
// a CloseHandle in an error branch must not replace the code the caller
// is about to read.
class VELK_API PreservedError {
public:
    PreservedError();
    ~PreservedError();
    PreservedError(const PreservedError&) = delete;
    PreservedError& operator=(const PreservedError&) = delete;

private:
    unsigned long code;
};

} // namespace Velk
