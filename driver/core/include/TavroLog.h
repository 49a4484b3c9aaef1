// The driver's exchange log: a record of what a driver said to its register,
// for the people who support a till. Off unless switched on for the machine
// or the user, so a POS application needs no change to get one:
//
//   environment VUDADAZA_LOG=<folder>          (takes precedence)
//   HKCU, else HKLM, Software\VUDAdaza\Log:  Enabled (DWORD 1), Folder (string),
//                                            MaxSizeKB (DWORD, optional)
//
// One line per event, written whole; driver/README.md describes the format.
// Writing never fails an operation: a line that cannot be written is lost.
#pragma once

#include <cstdint>
#include <string>

class ITavroClock;
class ITavroLogFile;

struct TavroLogSettings {
    bool enabled = false;
    std::string folder;
    std::uint32_t maxBytes = 0; // a file that reaches this size is followed by the next part
    std::string source;         // "VUDADAZA_LOG", "HKCU", "HKLM" or empty when off
};

namespace TavroLog {

constexpr std::uint32_t kDefaultMaxSizeKB = 10 * 1024;
constexpr const char kRegistryKey[] = "Software\\VUDAdaza\\Log";
constexpr const char kEnvironmentVariable[] = "VUDADAZA_LOG";

// The switch as it stands now, from the environment and the registry (the
// Windows end; a driver reads it through its ITavroLogFile).
TavroLogSettings ReadSettings();

// The current user's switch, as the technician's tool sets it (the key is
// created when missing). Each is false when the key or value cannot be
// written; ReadUserFolder is empty when none is stored.
bool WriteUserSwitch(bool enabled);
bool WriteUserFolder(const std::string& folder);
std::string ReadUserFolder();

// A copy of every line for one process run (the technician's --trace):
// the sink gets each line, without its line end, as UTF-8. nullptr stops it.
using TraceSink = void (*)(const std::string& line);
void SetTraceSink(TraceSink sink);

} // namespace TavroLog

// The log endpoint of one driver: what it writes through, and the port and
// speed that head its lines. The clock and the file must outlive it.
class VUDAdazaLog {
public:
    // Reads the switch, so failures before any port is opened are recorded.
    VUDAdazaLog(ITavroClock& clock, ITavroLogFile& file);
    VUDAdazaLog(const VUDAdazaLog&) = delete;
    VUDAdazaLog& operator=(const VUDAdazaLog&) = delete;

    // Reads the switch again (a technician may have flipped it since) and
    // remembers the port and speed.
    void Start(std::uint8_t portNumber, std::uint32_t baudRate);
    void SetSpeed(std::uint32_t baudRate) { baudRate_ = baudRate; }

    // Whether lines go anywhere: a file or the trace.
    bool IsOpen() const;

    // One line: the header, then text (UTF-8). Never throws.
    void Write(const std::string& text) const noexcept;

private:
    std::string Header(std::uint8_t portNumber, std::uint32_t baudRate) const;
    std::string StartLine() const;

    ITavroClock* clock_;
    ITavroLogFile* file_;
    TavroLogSettings settings_;
    std::uint8_t portNumber_ = 0;
    std::uint32_t baudRate_ = 0;
};
