#include "ConsoleText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "TavroCodePages.h"

namespace TavroCli {

namespace {

std::wstring ToWide(const std::string& text, UINT codePage)
{
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string FromWide(const std::wstring& wide, UINT codePage, bool* lossy)
{
    if (lossy) *lossy = false;
    if (wide.empty()) return {};
    BOOL usedDefault = FALSE;
    // UTF-8 refuses the default-character arguments.
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, usedDefaultOut);
    if (size <= 0) {
        if (lossy) *lossy = true;
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size,
                        nullptr, usedDefaultOut);
    if (lossy) *lossy = usedDefault != FALSE;
    return text;
}

UINT ConsoleCodePage()
{
    const UINT codePage = GetConsoleOutputCP();
    return codePage != 0 ? codePage : GetOEMCP();
}

void Write(FILE* stream, DWORD handleId, const std::string& utf8)
{
    const std::wstring wide = ToWide(utf8 + "\n", CP_UTF8);
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        fflush(stream);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = FromWide(wide, ConsoleCodePage(), nullptr);
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

} // namespace

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return args;
    for (int i = 1; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
    return args;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    return FromWide(ToWide(ansi, kTavroAnsiCodePage), CP_UTF8, nullptr);
}

std::string WideToUtf8(const std::wstring& wide)
{
    return FromWide(wide, CP_UTF8, nullptr);
}

std::optional<std::string> Utf8ToAnsi(const std::string& utf8)
{
    bool lossy = false;
    std::string ansi = FromWide(ToWide(utf8, CP_UTF8), kTavroAnsiCodePage, &lossy);
    if (lossy) return std::nullopt;
    return ansi;
}

void WriteOut(const std::string& utf8)
{
    Write(stdout, STD_OUTPUT_HANDLE, utf8);
}

void WriteError(const std::string& utf8)
{
    Write(stderr, STD_ERROR_HANDLE, utf8);
}

} // namespace TavroCli
