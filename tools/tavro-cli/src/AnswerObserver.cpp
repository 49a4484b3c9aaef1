/*
 * Forwards every port call to the wrapped line and records the bytes read after each write as one
 * raw answer. Write opens a record, ReadByte fills the latest one, and Answers decodes them all on
 * demand through ReadAnswerStatus. StartCommand has to be called between commands, or the answers
 * of the previous one are still in the list.
 */
#include "AnswerObserver.h"

#include <algorithm>

namespace TavroCli {

namespace {
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kStx = 0x02;
} // namespace

std::optional<AnswerStatus> ReadAnswerStatus(const std::vector<std::uint8_t>& raw)
{
    // Comparing i + 1 instead of size() - 1 keeps an empty answer from wrapping around.
    std::size_t i = 0;
    while (i + 1 < raw.size() && !(raw[i] == kDle && raw[i + 1] == kStx)) ++i;
    if (i + 1 >= raw.size()) return std::nullopt;
    i += 2;
    // Unstuff sequence, command and the three status bytes.
    std::uint8_t fields[5];
    std::size_t count = 0;
    while (count < 5 && i < raw.size()) {
        const std::uint8_t byte = raw[i++];
        if (byte == kDle) {
            // Inside the frame a data byte 0x10 is sent doubled; a single one starts the end
            // marker. After DLE STX, 21 44 10 10 00 00 gives command 0x44, flags 0x10 and error 0.
            if (i >= raw.size() || raw[i] != kDle) return std::nullopt; // the frame ended early
            ++i;
        }
        fields[count++] = byte;
    }
    if (count < 5) return std::nullopt;
    AnswerStatus status;
    status.command = fields[1];
    status.statusFlags = fields[2];
    status.errorCode = fields[3];
    return status;
}

AnswerObserver::AnswerObserver(std::unique_ptr<ITavroPort> line) : line_(std::move(line)) {}

TavroPortHandle AnswerObserver::Open(std::uint8_t portNumber)
{
    return line_->Open(portNumber);
}

bool AnswerObserver::Setup(TavroPortHandle port, std::uint32_t baudRate)
{
    return line_->Setup(port, baudRate);
}

void AnswerObserver::Purge(TavroPortHandle port)
{
    line_->Purge(port);
}

bool AnswerObserver::Write(TavroPortHandle port, const std::uint8_t* data, std::uint32_t length,
                           std::uint32_t& written)
{
    // Added before the write, so that the reply has a record to go to. If nothing comes back the
    // record stays empty, and Answers skips it.
    answers_.emplace_back();
    return line_->Write(port, data, length, written);
}

bool AnswerObserver::ReadByte(TavroPortHandle port, std::uint8_t& byte)
{
    const bool got = line_->ReadByte(port, byte);
    if (!got || answers_.empty()) return got;
    std::vector<std::uint8_t>& answer = answers_.back();
    // SYN before the frame only keeps a long job alive; one of a run is
    // enough to keep. A frame is far below the cap; a runaway line must not
    // grow the record.
    constexpr std::uint8_t kSyn = 0x16;
    // Only before the first DLE: later a 0x16 may be frame data and must be kept. 16 16 16 10 02
    // is stored as 16 10 02.
    const bool keepAlive = byte == kSyn && !answer.empty() && answer.back() == kSyn &&
                           std::find(answer.begin(), answer.end(), kDle) == answer.end();
    if (!keepAlive && answer.size() < 2048) answer.push_back(byte);
    return got;
}

bool AnswerObserver::Close(TavroPortHandle port)
{
    return line_->Close(port);
}

std::uint64_t AnswerObserver::Milliseconds()
{
    return line_->Milliseconds();
}

void AnswerObserver::StartCommand()
{
    answers_.clear();
}

std::vector<AnswerStatus> AnswerObserver::Answers() const
{
    std::vector<AnswerStatus> statuses;
    for (const std::vector<std::uint8_t>& raw : answers_) {
        // Answers that broke off are left out, so the result can be shorter than the number of
        // requests.
        if (const std::optional<AnswerStatus> status = ReadAnswerStatus(raw))
            statuses.push_back(*status);
    }
    return statuses;
}

} // namespace TavroCli
