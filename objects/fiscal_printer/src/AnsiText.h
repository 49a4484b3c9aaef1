#pragma once
// Texts between the automation interface (UTF-16 BSTR) and the register
// session (UTF-8). They pass through Windows-1251, the ANSI code page of the
// systems the register was made for: a client's character without a 1251
// form arrives as '?' (or as the platform's nearest 1251 letter), and a text
// of the register reaches the client as its 1251 form would. The system's
// own ANSI and OEM code pages play no part (TavroCodePages.h).

#include "UniqueBstr.h"

#include <string>

namespace Tavro {

// The client's string through Windows-1251, as UTF-8. A null BSTR is the
// empty string; the text ends at an embedded zero, as the driver reads
// zero-terminated texts.
std::string Utf8OfBstr(BSTR text);

// A new BSTR of a UTF-8 text of the session, through Windows-1251.
UniqueBstr BstrOfUtf8(const std::string& text);

} // namespace Tavro
