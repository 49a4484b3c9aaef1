/*
 * Joins the platform's switch and file names (ConsoleLogSwitch.h) into what the page shows. The
 * settings are read anew on each call, so a changed switch counts from the next one. LastLogLines
 * cuts its lines from the text TodaysLog joins.
 */
#include "ConsoleLog.h"

#include "ConsoleFiles.h"
#include "ConsoleLogSwitch.h"

namespace TavroHub {

ConsoleLogState ReadConsoleLogState()
{
    const TavroLogSettings settings = ReadLogSwitch();
    ConsoleLogState state;
    state.enabled = settings.enabled;
    state.folder = LogFolderText(settings);
    state.source = settings.source;
    return state;
}

bool SwitchConsoleLog(bool on, std::string& why)
{
    return WriteUserLogSwitch(on, why);
}

std::string TodaysLog(std::string& fileName)
{
    const TavroLogSettings settings = ReadLogSwitch();
    // Set before the early return, so a download has a file name even when the log is off.
    fileName = TodayStem() + ".log";
    if (!settings.enabled || settings.folder.empty()) return {};
    std::string all;
    // Parts follow one another without a gap: the first missing one ends them.
    for (int part = 1;; ++part) {
        const std::string name =
            TodayStem() + (part == 1 ? std::string() : "." + std::to_string(part)) + ".log";
        std::string text;
        if (!ReadFileText(LogFilePath(settings.folder, name), text)) break;
        all += text;
    }
    return all;
}

std::vector<std::string> LastLines(const std::string& text, std::size_t count)
{
    std::vector<std::string> lines;
    // Line ends at the very end are skipped, so they give no empty last lines.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    // Walks back from the end: "a\nb" gives "b" (start 2, end becomes 1), then "a". Blank lines in
    // between are kept.
    while (end > 0 && lines.size() < count) {
        std::size_t start = text.rfind('\n', end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        end = start == 0 ? 0 : start - 1;
    }
    // Collected newest first, so they are turned back into file order.
    return {lines.rbegin(), lines.rend()};
}

std::vector<std::string> LastLogLines(std::size_t count)
{
    std::string name;
    return LastLines(TodaysLog(name), count);
}

} // namespace TavroHub
