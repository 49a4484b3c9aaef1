#pragma once
// 8-bit texts in a named Windows code page, to and from UTF-16 and UTF-8.
// The tools and the hub carry the register's texts (866), the object's
// (1251) and their own UTF-8 across; each names the code page it means, so
// the system's own code pages play no part unless a caller asks for them
// (CP_ACP).

#include <windows.h>

#include <cstddef>
#include <string>

namespace Tavro {

// `text`, read in `codePage`, as UTF-16; empty when it cannot be converted.
inline std::wstring WideOfCodePage(const std::string& text, unsigned codePage)
{
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], size);
    return wide;
}

// `wide` in `codePage`; empty when it cannot be converted. `lossy`, when
// given, tells whether a character had no form there (it became the code
// page's default character) or the conversion failed as a whole.
inline std::string CodePageOfWide(const std::wstring& wide, unsigned codePage,
                                  bool* lossy = nullptr)
{
    if (lossy) *lossy = false;
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    // UTF-8 refuses the default-character arguments.
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int size = ::WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr,
                                           usedDefaultOut);
    if (size <= 0) {
        if (lossy) *lossy = true;
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), length, &text[0], size, nullptr,
                          usedDefaultOut);
    if (lossy) *lossy = usedDefault != FALSE;
    return text;
}

// `text`, read in `codePage` (866 the register's, 1251 the object's, CP_ACP
// the system's), as UTF-8; empty when it cannot be converted.
inline std::string CodePageUtf8(const std::string& text, unsigned codePage)
{
    return CodePageOfWide(WideOfCodePage(text, codePage), CP_UTF8);
}

} // namespace Tavro
