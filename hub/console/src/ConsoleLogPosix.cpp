#include "ConsoleLogSwitch.h"

#include <ctime>

#include "TavroConfFile.h"
#include "TavroPosixLog.h"

namespace TavroHub {

TavroLogSettings ReadLogSwitch()
{
    return ReadTavroPosixLogSettings(TavroLogConfFiles());
}

std::string LogFolderText(const TavroLogSettings& settings)
{
    return settings.folder;
}

bool WriteUserLogSwitch(bool on, std::string& why)
{
    // The user's file decides over the machine's as soon as it exists: it
    // is the one written, as the user's registry key is on Windows.
    const std::string value = on ? "1" : "0";
    bool changed = false;
    return SetTavroConfValue(TavroLogConfFiles().front(), "Enabled", &value, changed, why);
}

std::string TodayStem()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stem[32];
    std::strftime(stem, sizeof stem, "VUDAdaza-%Y%m%d", &local);
    return stem;
}

std::string LogFilePath(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

} // namespace TavroHub
