// ScriptedPort: an in-memory ITavroPort (and the one line it opens) for unit tests of the register
// driver and of the code built on it. Header-only; add
// ${PROJECT_SOURCE_DIR}/tests/support to the test's include directories.
//
// It records everything the driver does to the line and plays back scripted
// answers, silences and garbage:
//
//   ScriptedPort port;
//   TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
//   driver.OpenPort(3, 9600);                   // the port must outlive it
//   port.QueueReply(ScriptedPort::Answer({0x12, 0x34}));   // ACK + frame
//   driver.GetTime(digits);                     // std::string digits
//   port.Requests().back().command              // 0x03
//   port.Requests().back().data                 // request data, unstuffed
//
// Replies. Every Write takes the next queued reply (or, when the queue is
// empty, asks the responder set by SetResponder; without one the line stays
// silent) and makes its bytes readable. Purge throws away whatever is still
// unread, as the real line does, so leftovers and garbage put in with
// Inject() never reach the next exchange.
//
// A reply is a list of steps: a byte (0..255) or kSilence, which makes that
// one ReadByte report the 3000 ms time-out. After its steps the line is
// silent, unless the reply ends in an endless byte (Reply::endless), which
// is then read forever (a register stuck sending SYN).
//
// Answer(data, status...) builds a well-formed stuffed answer that echoes
// the sequence and command bytes of the request it answers; AnswerWith(shape)
// takes an ScriptedAnswer, which lets a test spoil it (wrong sequence, command or checksum, cut short, extra bytes before
// the frame or after the lead byte).
//
// Failure knobs: failOpen, failSetup, failClose, failWrite, and shortWrite
// (Write reports one byte fewer than asked).
//
// Line time: the port keeps its own clock (Milliseconds), which every byte
// read moves on by byteMs (1 ms by default, about a byte at 9600 baud; a
// test of dense keep-alive sets the spacing it wants) and every silence by
// the 3000 ms a real read waits. So the driver's bound on one exchange can
// be tested at its real size without waiting for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "TavroPort.h"

class ScriptedPort : public ITavroPort {
public:
    static constexpr int kSilence = -1;
    static constexpr std::uint8_t DLE = 0x10, STX = 0x02, ETX = 0x03;
    static constexpr std::uint8_t ACK = 0x06, NAK = 0x15, SYN = 0x16;

    // One request as written by the driver, unstuffed.
    struct Request {
        std::uint8_t sequence = 0;
        std::uint8_t command = 0;
        std::vector<std::uint8_t> data;
        bool wellFormed = false; // DLE STX ... DLE ETX, stuffing and checksum right
    };

    struct ScriptedAnswer {
        std::uint8_t lead = ACK;
        std::uint8_t status1 = 0; // statusFlags
        std::uint8_t status2 = 0; // errorCode
        std::uint8_t status3 = 0;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> beforeLead; // e.g. SYN bytes or garbage
        std::vector<std::uint8_t> afterLead;  // e.g. SYN bytes while busy
        int sequenceDelta = 0;                // added to the echoed sequence
        int commandDelta = 0;                 // added to the echoed command
        int checksumDelta = 0;                // added to the right checksum
        std::optional<std::size_t> cutTo;     // keep only this many bytes
    };

    struct Reply {
        // Either fixed steps, or a frame built from the request it answers.
        std::vector<int> steps;
        std::optional<ScriptedAnswer> answer;
        std::optional<std::uint8_t> endless;
    };

    static Reply Raw(std::vector<int> steps)
    {
        Reply reply;
        reply.steps = std::move(steps);
        return reply;
    }
    static Reply Silence() { return Reply(); }
    static Reply Answer(std::vector<std::uint8_t> data = {}, std::uint8_t status1 = 0,
                        std::uint8_t status2 = 0, std::uint8_t status3 = 0)
    {
        ScriptedAnswer shape;
        shape.data = std::move(data);
        shape.status1 = status1;
        shape.status2 = status2;
        shape.status3 = status3;
        return AnswerWith(shape);
    }
    static Reply AnswerWith(const ScriptedAnswer& shape)
    {
        Reply reply;
        reply.answer = shape;
        return reply;
    }

    // The stuffed bytes of an answer: lead, DLE STX, sequence, command, three
    // status bytes, data, checksum, DLE ETX.
    static std::vector<std::uint8_t> EncodeAnswer(std::uint8_t lead, std::uint8_t sequence,
                                                  std::uint8_t command, std::uint8_t status1,
                                                  std::uint8_t status2, std::uint8_t status3,
                                                  const std::vector<std::uint8_t>& data,
                                                  int checksumDelta = 0)
    {
        std::vector<std::uint8_t> body = {sequence, command, status1, status2, status3};
        body.insert(body.end(), data.begin(), data.end());
        return Stuff(lead, body, checksumDelta);
    }

    // The stuffed bytes of a request frame (what the driver should write).
    static std::vector<std::uint8_t> EncodeRequest(std::uint8_t sequence, std::uint8_t command,
                                                   const std::vector<std::uint8_t>& data)
    {
        std::vector<std::uint8_t> body = {sequence, command};
        body.insert(body.end(), data.begin(), data.end());
        std::vector<std::uint8_t> frame = Stuff(0, body, 0);
        frame.erase(frame.begin()); // requests have no lead byte
        return frame;
    }

    static Request DecodeRequest(const std::vector<std::uint8_t>& frame)
    {
        Request request;
        const std::size_t n = frame.size();
        if (n < 6 || frame[0] != DLE || frame[1] != STX || frame[n - 2] != DLE ||
            frame[n - 1] != ETX)
            return request;
        std::vector<std::uint8_t> body;
        for (std::size_t i = 2; i < n - 2; ++i) {
            if (frame[i] == DLE) {
                if (i + 1 >= n - 2 || frame[i + 1] != DLE) return request;
                ++i;
            }
            body.push_back(frame[i]);
        }
        if (body.size() < 3) return request;
        std::uint8_t sum = 0;
        for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
        request.sequence = body[0];
        request.command = body[1];
        request.data.assign(body.begin() + 2, body.end() - 1);
        request.wellFormed = (sum == 0);
        return request;
    }

    // ---- Script ---------------------------------------------------------
    void QueueReply(Reply reply) { replies_.push_back(std::move(reply)); }
    // Called for a write when no reply is queued.
    void SetResponder(std::function<Reply(const Request&)> responder)
    {
        responder_ = std::move(responder);
    }
    // Bytes readable now, before the next write (to check that purge drops them).
    void Inject(const std::vector<std::uint8_t>& bytes)
    {
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }

    std::uint32_t byteMs = 1; // line time each byte read takes

    bool failOpen = false;
    bool failSetup = false;
    bool failClose = false;
    bool failWrite = false;
    bool shortWrite = false;

    // ---- Record ---------------------------------------------------------
    const std::vector<std::vector<std::uint8_t>>& Writes() const { return writes_; }
    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        for (const auto& w : writes_) requests.push_back(DecodeRequest(w));
        return requests;
    }
    const std::vector<std::uint8_t>& OpenedPorts() const { return opened_; }
    const std::vector<std::uint32_t>& SetupRates() const { return setups_; }
    int PurgeCount() const { return purges_; }
    int CloseCount() const { return closes_; }
    std::size_t BytesRead() const { return bytesRead_; }
    bool IsOpen() const { return open_; }
    // The line's clock.
    std::uint64_t Milliseconds() const { return clockMs_; }
    // Unread bytes are discarded by purge; this tells whether any were left.
    std::size_t PendingInput() const { return input_.size(); }

    // ---- ITavroPort -------------------------------------------------------
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        opened_.push_back(portNumber);
        std::unique_ptr<ITavroLine> line;
        if (!failOpen && !open_) {
            open_ = true;
            line.reset(new Line(*this));
        }
        return TavroSetUpLine(std::move(line), baudRate, reason);
    }

private:
    // The one line the port opens at a time: every call lands in the port's
    // record and script.
    class Line final : public ITavroLine {
    public:
        explicit Line(ScriptedPort& port) : port_(port) {}
        // A line dropped without a close (after a refused one) is gone all
        // the same, as a handle is once its owner lets go of it.
        ~Line() override { port_.Forget(); }
        bool Setup(std::uint32_t baudRate) override { return port_.LineSetup(baudRate); }
        void Purge() override { port_.LinePurge(); }
        bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
        {
            return port_.LineWrite(data, length, written);
        }
        bool ReadByte(std::uint8_t& byte) override { return port_.LineReadByte(byte); }
        bool Close() override { return port_.LineClose(); }
        std::uint64_t Milliseconds() override { return port_.clockMs_; }

    private:
        ScriptedPort& port_;
    };

    bool LineSetup(std::uint32_t baudRate)
    {
        if (!open_) return false;
        setups_.push_back(baudRate);
        return !failSetup;
    }
    void LinePurge()
    {
        if (!open_) return;
        ++purges_;
        input_.clear();
        endless_.reset();
    }
    bool LineWrite(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written)
    {
        written = 0;
        if (!open_ || failWrite) return false;
        writes_.emplace_back(data, data + length);
        written = shortWrite && length > 0 ? length - 1 : length;
        Reply reply;
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        } else if (responder_) {
            reply = responder_(DecodeRequest(writes_.back()));
        }
        Play(reply, DecodeRequest(writes_.back()));
        return true;
    }
    bool LineReadByte(std::uint8_t& byte)
    {
        if (!open_) return false;
        if (input_.empty()) {
            if (!endless_) {
                clockMs_ += kTavroByteTimeoutMs;
                return false;
            }
            byte = *endless_;
            ++bytesRead_;
            clockMs_ += byteMs;
            return true;
        }
        const int step = input_.front();
        input_.pop_front();
        if (step == kSilence) {
            clockMs_ += kTavroByteTimeoutMs;
            return false;
        }
        byte = static_cast<std::uint8_t>(step);
        ++bytesRead_;
        clockMs_ += byteMs;
        return true;
    }
    bool LineClose()
    {
        if (!open_) return false;
        ++closes_;
        if (failClose) return false;
        open_ = false;
        input_.clear();
        endless_.reset();
        return true;
    }

    void Forget()
    {
        open_ = false;
        input_.clear();
        endless_.reset();
    }

    static std::vector<std::uint8_t> Stuff(std::uint8_t lead, const std::vector<std::uint8_t>& body,
                                           int checksumDelta)
    {
        std::vector<std::uint8_t> out = {lead, DLE, STX};
        std::uint8_t sum = 0;
        auto put = [&out](std::uint8_t b) {
            out.push_back(b);
            if (b == DLE) out.push_back(b);
        };
        for (std::uint8_t b : body) {
            sum = static_cast<std::uint8_t>(sum + b);
            put(b);
        }
        put(static_cast<std::uint8_t>(0 - sum + checksumDelta));
        out.push_back(DLE);
        out.push_back(ETX);
        return out;
    }

    void Play(const Reply& reply, const Request& request)
    {
        for (int step : reply.steps) input_.push_back(step);
        if (reply.answer) {
            const ScriptedAnswer& a = *reply.answer;
            std::vector<std::uint8_t> frame =
                EncodeAnswer(a.lead, static_cast<std::uint8_t>(request.sequence + a.sequenceDelta),
                             static_cast<std::uint8_t>(request.command + a.commandDelta), a.status1,
                             a.status2, a.status3, a.data, a.checksumDelta);
            frame.insert(frame.begin() + 1, a.afterLead.begin(), a.afterLead.end());
            frame.insert(frame.begin(), a.beforeLead.begin(), a.beforeLead.end());
            if (a.cutTo && *a.cutTo < frame.size()) frame.resize(*a.cutTo);
            input_.insert(input_.end(), frame.begin(), frame.end());
        }
        endless_ = reply.endless;
    }

    std::deque<Reply> replies_;
    std::function<Reply(const Request&)> responder_;
    std::deque<int> input_;
    std::optional<std::uint8_t> endless_;
    bool open_ = false;
    std::vector<std::vector<std::uint8_t>> writes_;
    std::vector<std::uint8_t> opened_;
    std::vector<std::uint32_t> setups_;
    int purges_ = 0;
    int closes_ = 0;
    std::size_t bytesRead_ = 0;
    std::uint64_t clockMs_ = 0;
};
