#pragma once
// The library's check: a false condition throws Obrin::Exception by value
// with the operation's name and the condition's text. The texts are part of
// the interface (callers and logs compare them), so each call site spells
// its own condition text instead of stringising the C++ expression.
#include <windows.h>
#include <Obrin/Exception.h>

namespace Velk {
namespace Detail {

[[noreturn]] inline void FailCheck(const char* function, const char* condition)
{
    Obrin::Exception::Raise("CHECKC", function, condition);
}

[[noreturn]] inline void FailThrow(const char* function, const char* condition)
{
    Obrin::Exception::Raise("THROW", function, condition);
}

} // namespace Detail
} // namespace Velk

#define VELK_CHECK(function, condition, expr)                                                      \
    do {                                                                                           \
        if (!(expr)) ::Velk::Detail::FailCheck(function, condition);                               \
    } while (0)
