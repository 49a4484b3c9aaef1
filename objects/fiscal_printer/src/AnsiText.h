#pragma once
// Text between the automation interface (UTF-16 BSTR), the object (the
// system's ANSI code page) and the register (the OEM code page).

#include "UniqueBstr.h"

#include <string>

namespace Tavro {

// The client's string in the ANSI code page. A null BSTR is the empty string;
// the text ends at an embedded zero, as the driver reads zero-terminated
// texts. Characters without an ANSI form become '?'.
std::string AnsiOfBstr(BSTR text);

// A new BSTR holding the ANSI text.
UniqueBstr BstrOfAnsi(const std::string& text);

// A text the register sent, converted from the OEM to the ANSI code page.
std::string AnsiOfOem(const std::string& text);

} // namespace Tavro
