// The log file seam of the register driver: the switch that says whether
// and where the exchange log is written, and the file its lines go to.
//
// The driver is handed a log file as it is handed a port, so the core
// carries no system header and a test can see every line it writes.
// Production has one per platform (TavroSystemLogFile: the shared file of
// driver/win32; driver/host's is always off); it is shared by every driver
// of a process and must outlive them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TavroLog.h"

class ITavroLogFile {
public:
    virtual ~ITavroLogFile() = default;

    // The switch as it stands now. Read when a driver is made and again at
    // each OpenPort, since a technician may flip it while a till runs.
    virtual TavroLogSettings ReadSettings() const = 0;

    // The line that says who writes what follows, made only when asked for.
    using StartLine = std::function<std::string()>;

    // Appends line and a line end to today's part in folder, the next part
    // once one has reached maxBytes (driver/README.md: files). Lines of
    // threads and of other processes never mix and none is lost to
    // another's append. The first line a process writes to a part is
    // preceded by startLine() (when given). Never throws and reports
    // nothing: a line that cannot be written is lost, and the operation that
    // wrote it goes on as if it had been.
    virtual void Append(const std::string& folder, std::uint32_t maxBytes, const std::string& line,
                        const StartLine& startLine) noexcept = 0;
};

// The platform's log file, one per process, never destroyed.
ITavroLogFile& TavroSystemLogFile();
