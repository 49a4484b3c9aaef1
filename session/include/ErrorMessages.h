#pragma once
// The message text of each TavroError code, as ErrorMessage returns it.

#include <string>

namespace Tavro {

// The text for `code`; a code outside 0..36 gets the text of
// eTavroUnexpected (lastError never holds one, but a table read must not
// run off its end).
const wchar_t* TavroErrorMessage(long code) noexcept;

// The same text in UTF-8.
std::string TavroErrorMessageUtf8(long code);

} // namespace Tavro
