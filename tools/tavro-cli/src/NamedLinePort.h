// POSIX only: a port named by its device path or address, for the
// connection of --port and the search's serial devices.
#pragma once

#include <memory>
#include <string>

#include "TavroPosixPort.h"

namespace TavroCli {

// A port that always opens the one line the technician named, whatever
// number the driver passes: a device path or an address needs no mapping.
class NamedLinePort final : public ITavroPort {
public:
    explicit NamedLinePort(TavroLineName name) : name_(std::move(name)) {}

    std::unique_ptr<ITavroLine> Open(std::uint8_t, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        failure_.clear();
        std::unique_ptr<ITavroLine> line = OpenTavroLine(name_, baudRate, reason, failure_);
        if (line) failure_.clear();
        return line;
    }

    std::string OpenFailureText() const override { return failure_; }

private:
    TavroLineName name_;
    std::string failure_;
};

} // namespace TavroCli
