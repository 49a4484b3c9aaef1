/*
 * Reads and switches the driver's log through TavroLog, and turns today's files into lines. The
 * settings are read afresh on each call, so nothing here has to be kept in step with the registry.
 * TodaysLog joins the day's parts into one string and LastLines walks that string from its end, so
 * even a request for a few lines loads the whole day.
 */
#include "ConsoleLog.h"

#include <windows.h>

#include "CodePageText.h"
#include "ConsoleFiles.h"
#include "PrinterText.h"
#include "TavroLog.h"

namespace TavroHub {

namespace {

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
    state.folder = Tavro::CodePageUtf8(settings.folder, CP_ACP);
    state.source = settings.source;
    return state;
}

bool SwitchConsoleLog(bool on, std::string& why)
{
    if (TavroLog::WriteUserSwitch(on)) return true;
    why = std::string("cannot write HKEY_CURRENT_USER\\") + TavroLog::kRegistryKey;
    return false;
}

std::string TodaysLog(std::string& fileName)
{
    const TavroLogSettings settings = TavroLog::ReadSettings();
    // Set before the early return, so the caller has a name even when the log is off.
    fileName = TodayStem() + ".log";
    if (!settings.enabled || settings.folder.empty()) return {};
    std::string all;
    // Parts follow one another without a gap: the first missing one ends them.
    for (int part = 1;; ++part) {
        const std::string name =
            TodayStem() + (part == 1 ? std::string() : "." + std::to_string(part)) + ".log";
        std::string text;
        if (!ReadFileText(settings.folder + "\\" + name, text)) break;
        all += text;
    }
    return all;
}

std::vector<std::string> LastLines(const std::string& text, std::size_t count)
{
    std::vector<std::string> lines;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    // Lines are gathered last first and reversed at the return. For "a\r\nb\n" end starts at 4;
    // the \n at 2 gives "b" and moves end to 2, then "a\r" loses its \r and end becomes 0.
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
