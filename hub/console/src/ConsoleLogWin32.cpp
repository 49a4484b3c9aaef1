/*
 * Answers the log's switch and file names from TavroLog's registry settings and the local clock.
 */
#include "ConsoleLogSwitch.h"

#include <windows.h>

#include "CodePageText.h"

namespace TavroHub {

TavroLogSettings ReadLogSwitch()
{
    return TavroLog::ReadSettings();
}

std::string LogFolderText(const TavroLogSettings& settings)
{
    // Only for display: TodaysLog builds its paths from the unconverted settings.folder.
    return Tavro::CodePageUtf8(settings.folder, CP_ACP);
}

bool WriteUserLogSwitch(bool on, std::string& why)
{
    if (TavroLog::WriteUserSwitch(on)) return true;
    why = std::string("cannot write HKEY_CURRENT_USER\\") + TavroLog::kRegistryKey;
    return false;
}

std::string TodayStem()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stem[32];
    // wsprintfA checks no buffer size; the stem takes 17 characters and a terminator, within 32.
    wsprintfA(stem, "VUDAdaza-%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return stem;
}

std::string LogFilePath(const std::string& folder, const std::string& name)
{
    return folder + "\\" + name;
}

} // namespace TavroHub
