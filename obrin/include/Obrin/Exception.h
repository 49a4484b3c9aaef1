#pragma once
// The one failure type of Obrin and Velk, and the check convention that
// raises it.
//
// A precondition, or a system call that must not fail, is written as a
// check. When its condition is false an Obrin::Exception is thrown by value
// carrying three static texts:
//   Check     "CHECKC" for a failed condition, "THROW" for a value that
//             cannot be mapped;
//   Function  the qualified operation name, e.g. "AnsiString::Substring";
//   Condition the text of the condition that failed, e.g.
//             "start+count<=Length()".
// Callers and logs compare these texts, so they are part of the interface.
//
// How to raise (from Obrin, Velk, or anything linked to Obrin.dll):
//   OBRIN_CHECKC("AnsiString::Truncate", at<=count);
//       the condition is evaluated once; its source text, as the
//       preprocessor spells it (runs of blanks become one blank), is the
//       Condition. Write the expression exactly as the text must read.
//   OBRIN_CHECKC_TEXT("Dynamic<...>::Insert", before < Length(), "before<count");
//       the same with the Condition text given separately, for conditions
//       whose published text differs from the code that tests them.
//   OBRIN_THROW("RegistryValue::Type", "type");
//       unconditional failure with Check "THROW".
//   Obrin::Exception::Raise(check, function, condition);
//       the function behind the macros; all three must be static texts.
//
// The exception is raised from inside Obrin.dll so that every module sees
// one definition of the type. A failing check leaves the object as it was
// before the failing step.

#include <Obrin/Export.h>

namespace Obrin {

class OBRIN_API Exception {
public:
    Exception(const char* check, const char* function, const char* condition) noexcept;

    const char* GetCheck() const noexcept { return Check; }
    const char* GetFunction() const noexcept { return Function; }
    const char* GetCondition() const noexcept { return Condition; }

    [[noreturn]] static void Raise(const char* check, const char* function, const char* condition);

    // Static texts of the library; copying the exception copies the pointers.
    const char* Check;
    const char* Function;
    const char* Condition;
};

} // namespace Obrin

#define OBRIN_CHECKC_TEXT(function, condition, conditionText)                                      \
    do {                                                                                           \
        if (!(condition)) ::Obrin::Exception::Raise("CHECKC", (function), (conditionText));        \
    } while (0)

#define OBRIN_CHECKC(function, condition) OBRIN_CHECKC_TEXT(function, condition, #condition)

#define OBRIN_THROW(function, conditionText)                                                       \
    ::Obrin::Exception::Raise("THROW", (function), (conditionText))
