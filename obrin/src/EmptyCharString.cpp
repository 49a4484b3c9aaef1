#include <Obrin/AnsiString.h>

namespace Obrin {

// Built when Obrin.dll loads, destroyed when it unloads; never changed.
const AnsiString EmptyCharString;

} // namespace Obrin
