#pragma once
// Text between the automation interface (UTF-16 BSTR), the object
// (Windows-1251) and the register (code page 866). The register's texts
// take the same road under every system locale: the system's ANSI and OEM
// code pages play no part (TavroCodePages.h).

#include "UniqueBstr.h"

#include <string>

namespace Tavro {

// The client's string in Windows-1251. A null BSTR is the empty string; the
// text ends at an embedded zero, as the driver reads zero-terminated texts.
// Characters without a 1251 form become '?'.
std::string AnsiOfBstr(BSTR text);

// A new BSTR holding the Windows-1251 text.
UniqueBstr BstrOfAnsi(const std::string& text);

// A text the register sent, converted from 866 to Windows-1251.
std::string AnsiOfOem(const std::string& text);

} // namespace Tavro
