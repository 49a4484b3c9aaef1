/*
 * Packs the texts of a failed check into an Exception, which Raise builds and throws in one call.
 */
#include <Obrin/Exception.h>

namespace Obrin {

Exception::Exception(const char* check, const char* function, const char* condition) noexcept
    : Check(check), Function(function), Condition(condition)
{}

void Exception::Raise(const char* check, const char* function, const char* condition)
{
    throw Exception(check, function, condition);
}

} // namespace Obrin
