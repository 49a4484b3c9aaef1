#pragma once
// The simulator's register (sim/) behind the driver's port seam: the
// request frames the driver writes go through the simulator's own reader
// and session, and its answers come back byte for byte, without a line or
// a process between. Cases that need a register behaving as a real one
// (receipt rules, what it prints, its answers' layout) run on it; the
// scripted fake (FakeRegisterPort.h) stays for what a sound register never
// does.

#include <memory>
#include <string>
#include <vector>

#include "RequestRecord.h"
#include "TavroPort.h"

class SimRegisterPort : public ITavroPort, public RequestRecord {
public:
    struct Settings {
        std::string firmware = "ЖМ-01"; // UTF-8; empty: a level-0 register without a version
    };

    SimRegisterPort();
    explicit SimRegisterPort(const Settings& settings);
    ~SimRegisterPort() override;

    // The paper tape so far, one UTF-8 text a line.
    const std::vector<std::string>& TapeLines() const;
    bool TapeHas(const std::string& utf8) const;
    // Whether the register itself has a receipt open.
    bool ReceiptOpen() const;

    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override;

private:
    class Line;
    struct Core;
    std::unique_ptr<Core> core;
};
