// The port names and the ports file (TavroPosixPort.h).
#include <cstdlib>
#include <fstream>

#include "ConfText.h"
#include "TavroPosixPort.h"

namespace {

using TavroConfText::SameNameIgnoringCase;
using TavroConfText::Trimmed;

constexpr std::size_t kLongestDevicePath = 255;
// A line of the file longer than this is no mapping anyone wrote by hand.
constexpr std::size_t kLongestLine = 1024;

} // namespace

bool ParseTavroLineName(const std::string& text, TavroLineName& out, std::string& why)
{
    const std::string name = Trimmed(text);
    if (name.empty()) return why = "the port name is empty", false;
    if (name[0] == '/') {
        if (name.size() > kLongestDevicePath)
            return why = "the device path is longer than " + std::to_string(kLongestDevicePath) +
                         " characters",
                   false;
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F)
                return why = "the device path holds a control character", false;
        out = TavroLineName{};
        out.device = name;
        return true;
    }
    TavroPortAddress address;
    std::string addressWhy;
    if (!ParseTavroPortAddress(name, address, addressWhy))
        return why = "'" + name + "' is neither a device path nor HOST:PORT: " + addressWhy, false;
    out = TavroLineName{};
    out.network = true;
    out.address = address;
    return true;
}

std::vector<std::string> TavroPortsFiles()
{
    std::vector<std::string> files;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/')
        files.push_back(std::string(config) + "/tavro/ports.conf");
    else if (home && *home)
        files.push_back(std::string(home) + "/.config/tavro/ports.conf");
    files.push_back("/etc/tavro/ports.conf");
    return files;
}

TavroPortsLookup LookUpTavroPortsFiles(const std::vector<std::string>& files,
                                       std::uint8_t portNumber, TavroLineName& name,
                                       std::string& why)
{
    const std::string wanted = TavroPortValueName(portNumber);
    for (const std::string& file : files) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string text = Trimmed(line.substr(0, line.find('#')));
            if (text.empty()) continue;
            const auto eq = text.find('=');
            if (eq == std::string::npos ||
                !SameNameIgnoringCase(Trimmed(text.substr(0, eq)), wanted))
                continue;
            const std::string where = file + " line " + std::to_string(number);
            if (line.size() > kLongestLine)
                return why = where + ": the line is too long", TavroPortsLookup::Malformed;
            std::string nameWhy;
            if (!ParseTavroLineName(text.substr(eq + 1), name, nameWhy))
                return why = where + " maps " + wanted + " to nothing valid: " + nameWhy,
                       TavroPortsLookup::Malformed;
            return TavroPortsLookup::Mapped;
        }
    }
    return TavroPortsLookup::NotMapped;
}
