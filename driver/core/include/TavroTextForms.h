// The register's texts between UTF-8, the form the layers above the driver
// speak, and the driver's own 8-bit forms: the Windows-1251 texts its
// commands take (which it turns into the register's 866 itself) and the 866
// texts the register answers with. Fixed tables, so a text takes the same
// road on every system and in the native builds.
#pragma once

#include <cstddef>
#include <string>

namespace Tavro {

// A UTF-8 text as the driver's commands take it (Windows-1251). A Latin
// letter with a mark becomes its base letter; any other character 1251 has
// no form for, and every byte of a malformed sequence, becomes '?'.
std::string DriverTextOfUtf8(const std::string& utf8);

// A Windows-1251 text as UTF-8: the exact inverse of DriverTextOfUtf8 for
// every byte, so a text an ANSI client gave arrives at the driver unchanged.
std::string Utf8OfDriverText(const std::string& ansi);

// A text the register sent (code page 866) as UTF-8.
std::string Utf8OfDeviceText(const std::string& oem);

// Whether the register prints this UTF-8 text exactly as written: every
// character has a form in its code page, none is a control character
// (a NUL would end the text on the way), and nothing is replaced on the
// way (the register lacks the Ukrainian i and the numero sign).
bool PrintsAsWritten(const std::string& utf8);

// What the register prints of a UTF-8 text sent in a field of `limit`
// characters, as UTF-8: the text as the driver sends it (1251, then 866
// with the letters the register lacks replaced), ended at a NUL, as a
// zero-terminated text is, and cut to `limit` characters, as the driver
// cuts it. Control characters stay as they went.
std::string PrintedText(const std::string& utf8, std::size_t limit);

} // namespace Tavro
