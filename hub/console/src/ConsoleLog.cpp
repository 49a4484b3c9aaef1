#include "ConsoleLog.h"

#include <windows.h>

#include <fstream>
#include <sstream>

#include "TavroLog.h"

namespace TavroHub {

namespace {

std::string AnsiToUtf8(const std::string& ansi)
{
    if (ansi.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0], size);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, &out[0], bytes, nullptr, nullptr);
    return out;
}

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The driver names its files by the local date.
std::string TodayStem()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stem[32];
    wsprintfA(stem, "VUDAdaza-%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return stem;
}

} // namespace

ConsoleLogState ReadConsoleLogState()
{
    const TavroLogSettings settings = TavroLog::ReadSettings();
    ConsoleLogState state;
    state.enabled = settings.enabled;
    state.folder = AnsiToUtf8(settings.folder);
    state.source = settings.source;
    return state;
}

bool SwitchConsoleLog(bool on, std::string& why)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, TavroLog::kRegistryKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        why = std::string("cannot write HKEY_CURRENT_USER\\") + TavroLog::kRegistryKey;
        return false;
    }
    const DWORD value = on ? 1 : 0;
    const bool stored =
        RegSetValueExA(key, "Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!stored) {
        why = "cannot store the switch";
        return false;
    }
    return true;
}

std::string TodaysLog(std::string& fileName)
{
    const TavroLogSettings settings = TavroLog::ReadSettings();
    fileName = TodayStem() + ".log";
    if (!settings.enabled || settings.folder.empty()) return {};
    std::string all;
    // Parts follow one another without a gap: the first missing one ends them.
    for (int part = 1;; ++part) {
        const std::string name =
            TodayStem() + (part == 1 ? std::string() : "." + std::to_string(part)) + ".log";
        std::string text;
        if (!ReadWhole(settings.folder + "\\" + name, text)) break;
        all += text;
    }
    return all;
}

std::vector<std::string> LastLines(const std::string& text, std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    while (end > 0 && lines.size() < count) {
        std::size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        end = start == 0 ? 0 : start - 1;
    }
    return {lines.rbegin(), lines.rend()};
}

std::vector<std::string> LastLogLines(std::size_t count)
{
    std::string name;
    return LastLines(TodaysLog(name), count);
}

} // namespace TavroHub
