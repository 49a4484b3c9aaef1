/*
 * Carries text between the tool's UTF-8 and Windows: the command line in, console or redirected
 * output out, and ANSI text both ways. Write serves both output streams; WriteErrorRaw goes past
 * it straight to the console, so it has an effect only where ErrorIsTerminal returns true.
 */
#include "ConsoleText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "CodePageText.h"
#include "TavroCodePages.h"

namespace TavroCli {

namespace {

// GetConsoleOutputCP gives 0 when the process has no console; the OEM page then stands in.
UINT ConsoleCodePage()
{
    const UINT codePage = GetConsoleOutputCP();
    return codePage != 0 ? codePage : GetOEMCP();
}

void Write(FILE* stream, DWORD handleId, const std::string& utf8)
{
    const std::wstring wide = Tavro::WideOfCodePage(utf8 + "\n", CP_UTF8);
    HANDLE handle = GetStdHandle(handleId);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        // WriteConsoleW bypasses the C stream, so buffered text must go out first to keep the
        // order.
        fflush(stream);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = Tavro::CodePageOfWide(wide, ConsoleCodePage());
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

std::string WideToUtf8(const std::wstring& wide)
{
    return Tavro::CodePageOfWide(wide, CP_UTF8);
}

} // namespace

// Reads the wide command line, since a narrow argv can lose characters outside the ANSI code page.
std::vector<std::string> CommandLineArguments(int, char**)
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
    return Tavro::CodePageUtf8(ansi, kTavroAnsiCodePage);
}

std::optional<std::string> Utf8ToAnsi(const std::string& utf8)
{
    bool lossy = false;
    std::string ansi =
        Tavro::CodePageOfWide(Tavro::WideOfCodePage(utf8, CP_UTF8), kTavroAnsiCodePage, &lossy);
    // Gives nothing rather than a text with replaced characters.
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

bool ErrorIsTerminal()
{
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Widens byte by byte, which is right for ASCII only, and adds no newline.
void WriteErrorRaw(const std::string& ascii)
{
    const std::wstring wide(ascii.begin(), ascii.end());
    DWORD written = 0;
    WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), wide.data(), static_cast<DWORD>(wide.size()),
                  &written, nullptr);
}

} // namespace TavroCli
