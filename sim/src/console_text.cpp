/*
 * Converts between UTF-8 and UTF-16 and writes whole lines to the standard streams. A console gets
 * UTF-16 text, a redirected stream gets bytes in the console's code page.
 */
#include "console_text.h"

#include <windows.h>

#include <mutex>

namespace tavro_sim {

std::wstring WideOfUtf8(const std::string& utf8)
{
    // The API treats a length of zero as an error, so empty text returns before it.
    if (utf8.empty()) return {};
    // This call only measures. With flags 0, malformed UTF-8 becomes replacement characters and
    // does not fail the conversion.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string Utf8OfWide(const std::wstring& wide)
{
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n,
                            nullptr, nullptr);
    return out;
}

void ConsoleLine(ConsoleStream stream, const std::string& utf8)
{
    // The tape comes from the line's thread, answers of --ask and errors
    // from others: one line at a time.
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    HANDLE out = GetStdHandle(stream == ConsoleStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    std::wstring wide = WideOfUtf8(utf8) + L"\r\n";
    DWORD mode = 0, written = 0;
    // Succeeds only for a real console; a file or pipe fails here and takes the byte path below,
    // since WriteConsoleW cannot write to it.
    if (GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    UINT codePage = GetConsoleOutputCP();
    // Without an attached console the output code page is 0, so the system's OEM one is used.
    if (codePage == 0) codePage = GetOEMCP();
    int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return;
    std::string bytes(static_cast<std::size_t>(n), '\0');
    // Characters the code page lacks come out as its default character.
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &bytes[0], n,
                        nullptr, nullptr);
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

} // namespace tavro_sim
