// A port that passes everything through to the serial line and keeps, for
// each exchange, the command sent and the status bytes the register answered
// with. The fiscal printer object reports only its own error code; the
// register's error byte and status bits behind it are read here, so a
// technician sees both.
#pragma once

#include "TavroPort.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace TavroCli {

struct AnswerStatus {
    std::uint8_t command = 0;
    std::uint8_t statusFlags = 0; // status byte 1
    std::uint8_t errorCode = 0;   // status byte 2: the register's error number
};

// The status bytes of one raw answer as read from the line (lead bytes,
// DLE STX, stuffed frame, DLE ETX); empty when the answer did not get as far
// as its three status bytes.
std::optional<AnswerStatus> ReadAnswerStatus(const std::vector<std::uint8_t>& raw);

class AnswerObserver : public ITavroPort {
public:
    explicit AnswerObserver(std::unique_ptr<ITavroPort> line);

    TavroPortHandle Open(std::uint8_t portNumber) override;
    bool Setup(TavroPortHandle port, std::uint32_t baudRate) override;
    void Purge(TavroPortHandle port) override;
    bool Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
               std::uint32_t& written) override;
    bool ReadByte(TavroPortHandle port, std::uint8_t& byte) override;
    bool Close(TavroPortHandle port) override;
    std::uint64_t Milliseconds() override;

    // Forgets the exchanges seen so far.
    void StartCommand();
    // The status bytes of the exchanges since StartCommand, in order.
    std::vector<AnswerStatus> Answers() const;
    // Whether a request went out since StartCommand: the port was open.
    bool Requested() const { return !answers_.empty(); }

private:
    std::unique_ptr<ITavroPort> line_;
    std::vector<std::vector<std::uint8_t>> answers_; // raw bytes, one per request written
};

} // namespace TavroCli
