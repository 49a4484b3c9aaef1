#pragma once
// The library's checks: a failed one throws Obrin::Exception by value with
// the operation's name and the text of the condition as callers see them.
#include <Obrin/Exception.h>

namespace Velk {

[[noreturn]] inline void FailCheck(const char* function, const char* condition)
{
    Obrin::Exception::Raise("CHECKC", function, condition);
}

// For a value that has no mapping.
[[noreturn]] inline void FailThrow(const char* function, const char* condition)
{
    Obrin::Exception::Raise("THROW", function, condition);
}

inline void Check(bool ok, const char* function, const char* condition)
{
    if (!ok) FailCheck(function, condition);
}

} // namespace Velk
