#pragma once
// A register on the far side of the driver's port seam, for the fiscal
// printer object's tests: it decodes every request frame the driver writes,
// records it, and answers like a healthy register unless a test scripted
// something else for that command (an error byte, status bits, data,
// silence, garbage). It keeps just enough state to follow a receipt: item
// lines open it, a pay-all payment and a cancel close it.
//
// Time on its line is its own: a byte arrives when its answer is due, a
// read with nothing due waits the whole byte wait at once, and a purge
// drops only what has arrived. So a late answer lands in a later request's
// read, as on a real line, without a test waiting for it.
//
// It stays for what the simulator's register (SimRegisterPort.h) cannot
// show: error bytes and status bits on any command, silence, garbage and
// exceptions on the line, refused opens and set-ups, status answers of any
// layout (short, odd texts, any firmware bytes), memory cells with chosen
// contents, and the layout of values and passwords a sound register
// refuses (the simulator answers those with an error, not an echo).

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RequestRecord.h"
#include "TavroPort.h"

struct Reply {
    // Echo: the request sent back as it came (a line that echoes).
    enum Kind { Answer, Silence, Raw, Echo } kind = Answer;
    std::uint8_t status = 0;
    std::uint8_t error = 0;
    Bytes data;
    Bytes raw; // for Raw: sent as is
    // The register carries the request out whatever it answers (an answer
    // lost or damaged on the way back); otherwise only a whole answer
    // without an error byte follows the receipt.
    bool carriedOut = false;
    // How long after the register is free to take the request its answer
    // starts: a late answer (longer than the driver's byte wait), or a
    // register still printing. Answers come one after the other, as a
    // register works through its requests in turn.
    std::uint32_t afterMs = 0;

    Reply Done() const
    {
        Reply done = *this;
        done.carriedOut = true;
        return done;
    }
    Reply After(std::uint32_t ms) const
    {
        Reply late = *this;
        late.afterMs = ms;
        return late;
    }

    static Reply Ok(Bytes data = {}) { return Reply{Answer, 0, 0, std::move(data), {}}; }
    static Reply Error(std::uint8_t error, std::uint8_t status = 0)
    {
        return Reply{Answer, status, error, {}, {}};
    }
    static Reply Flags(std::uint8_t status) { return Reply{Answer, status, 0, {}, {}}; }
    static Reply Quiet() { return Reply{Silence, 0, 0, {}, {}}; }
    static Reply Garbage(Bytes raw) { return Reply{Raw, 0, 0, {}, std::move(raw)}; }
    static Reply Echoed() { return Reply{Echo, 0, 0, {}, {}}; }
};

// The status answer the fake builds for command 0x00 when nothing is
// scripted. Texts are in the register's code page (OEM 866).
struct FakeStatus {
    std::uint8_t s0 = 0x00;
    std::uint8_t s1 = 0x00;
    std::string serialNumber = "1234567890";
    std::string fiscalNumber = "FN00000042";
    std::string firmwareVersion = "\x86\x8C-01"; // ЖМ-01 in 866
    bool withVersion = true;

    Bytes Encode() const;
};

class FakeRegisterPort : public ITavroPort, public RequestRecord {
public:
    // ---- What the test controls -----------------------------------------
    FakeStatus status;
    bool receiptOpen = false; // S0 bit 0x40 of the status answer
    bool refuseOpen = false;
    std::string openFailureText; // what the port layer says of a refused open
    bool refuseSetup = false;
    bool silent = false; // answers nothing at all
    bool throwOnWrite = false;
    std::map<std::uint16_t, Bytes> memory; // ReadMemory answers by address

    // Scripts the next answer to `command`; several queue up in order.
    void Script(std::uint8_t command, Reply reply)
    {
        scripted[command].push_back(std::move(reply));
    }

    // ---- What the test reads (and the requests of RequestRecord) --------
    std::vector<std::uint8_t> openedPorts;
    std::vector<std::uint32_t> baudRates; // every Setup
    int closes = 0;

    // ---- ITavroPort -----------------------------------------------------
    std::unique_ptr<ITavroLine> Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override;
    std::string OpenFailureText() const override { return openFailureText; }

private:
    // The line it opens: every call lands in the fake register.
    class Line;
    bool Setup(std::uint32_t baudRate);
    void Purge();
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written);
    bool ReadByte(std::uint8_t& byte);
    bool Close();
    std::uint64_t Milliseconds() const { return clockMs; }

    Reply DefaultReply(const Request& request);
    void FollowReceipt(const Request& request, const Reply& reply);
    void Send(std::uint8_t sequence, std::uint8_t command, const Reply& reply,
              const std::uint8_t* request, std::uint32_t length);

    // One byte on its way to the driver, and when it arrives.
    struct Arriving {
        std::uint64_t atMs;
        std::uint8_t byte;
    };
    void Put(std::uint8_t byte, std::uint64_t atMs) { pending.push_back({atMs, byte}); }

    std::map<std::uint8_t, std::deque<Reply>> scripted;
    std::deque<Arriving> pending;
    std::uint64_t clockMs = 0;
    // When the register has answered everything it took so far.
    std::uint64_t freeAtMs = 0;
};
