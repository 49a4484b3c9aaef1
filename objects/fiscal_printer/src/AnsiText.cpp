/*
 * Converts text between BSTR and the session's UTF-8 in two steps, with the bytes of
 * kTavroAnsiCodePage in the middle both ways.
 */
#include "AnsiText.h"

#include <new>
#include <vector>

#include "CodePageText.h"
#include "TavroCodePages.h"
#include "TavroTextForms.h"

namespace Tavro {

namespace {

std::string AnsiOfBstr(BSTR text)
{
    if (!text) return std::string();
    int units = 0;
    // The stored length bounds the scan: five units holding "ab", a zero and "cd" give units = 2.
    const int length = static_cast<int>(::SysStringLen(text));
    while (units < length && text[units] != 0) ++units;
    // WideCharToMultiByte fails on a zero length, which would end in bad_alloc below.
    if (units == 0) return std::string();
    // Given an explicit length, the call counts no terminating zero, so bytes is exactly the
    // string's size.
    const int bytes =
        ::WideCharToMultiByte(kTavroAnsiCodePage, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) throw std::bad_alloc();
    std::string ansi(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(kTavroAnsiCodePage, 0, text, units, &ansi[0], bytes, nullptr, nullptr);
    return ansi;
}

UniqueBstr BstrOfAnsi(const std::string& text)
{
    if (text.empty()) return UniqueBstr::FromWide(L"", 0);
    const int length = static_cast<int>(text.size());
    const int units = ::MultiByteToWideChar(kTavroAnsiCodePage, 0, text.data(), length, nullptr, 0);
    if (units <= 0) throw std::bad_alloc();
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    ::MultiByteToWideChar(kTavroAnsiCodePage, 0, text.data(), length, wide.data(), units);
    return UniqueBstr::FromWide(wide.data(), static_cast<UINT>(units));
}

} // namespace

std::string Utf8OfBstr(BSTR text)
{
    // The driver's own table gives the session exactly the 1251 bytes the
    // platform made, so the register is sent what it always was.
    return Utf8OfDriverText(AnsiOfBstr(text));
}

UniqueBstr BstrOfUtf8(const std::string& text)
{
    // Going straight from UTF-8 to UTF-16 would let through characters the code page lacks.
    return BstrOfAnsi(CodePageOfWide(WideOfCodePage(text, CP_UTF8), kTavroAnsiCodePage));
}

} // namespace Tavro
