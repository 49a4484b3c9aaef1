/*
 * Plays the register's end of the line in memory. Open gives the driver a Line that passes each
 * call on to the fake, so the fake must outlive it. Write decodes and checks one frame, picks the
 * scripted or default reply, moves the receipt flag and queues the answer bytes with their arrival
 * times; ReadByte takes them off that queue. Time is clockMs, which moves only in ReadByte, so
 * whether an answer is late depends on how the driver reads and not on real time.
 */
#include "FakeRegisterPort.h"

namespace {

constexpr std::uint8_t DLE = 0x10, STX = 0x02, ETX = 0x03, ACK = 0x06;

// Cuts a longer text at width and leaves the bytes after a shorter one as they were; out must
// already reach past offset + width.
void PutText(Bytes& out, std::size_t offset, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width && i < text.size(); ++i)
        out[offset + i] = static_cast<std::uint8_t>(text[i]);
}

} // namespace

Bytes FakeStatus::Encode() const
{
    Bytes out(36, 0);
    out[0] = s0;
    out[1] = s1;
    // The default serial number fills the field exactly: 10 characters + blank + 8 digits = 19, so
    // bytes 2 to 20.
    PutText(out, 2, serialNumber + " 01012026", 19);
    out[21] = 0x01;
    out[22] = 0x01;
    out[23] = 0x26;
    out[24] = 0x12;
    out[25] = 0x00;
    PutText(out, 26, fiscalNumber, 10);
    const char* counted[4] = {"AB", "", "CDE", "F"};
    // Each text follows its own length byte, and an empty one is a lone 0. These four add 3 + 1 +
    // 4 + 2 = 10 bytes, so the version starts at offset 46.
    for (const char* text : counted) {
        const std::string t(text);
        out.push_back(static_cast<std::uint8_t>(t.size()));
        out.insert(out.end(), t.begin(), t.end());
    }
    if (withVersion) out.insert(out.end(), firmwareVersion.begin(), firmwareVersion.end());
    return out;
}

class FakeRegisterPort::Line final : public ITavroLine {
public:
    explicit Line(FakeRegisterPort& port) : port_(port) {}
    bool Setup(std::uint32_t baudRate) override { return port_.Setup(baudRate); }
    void Purge() override { port_.Purge(); }
    bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
    {
        return port_.Write(data, length, written);
    }
    bool ReadByte(std::uint8_t& byte) override { return port_.ReadByte(byte); }
    bool Close() override { return port_.Close(); }
    std::uint64_t Milliseconds() override { return port_.Milliseconds(); }

private:
    FakeRegisterPort& port_;
};

std::unique_ptr<ITavroLine> FakeRegisterPort::Open(std::uint8_t portNumber, std::uint32_t baudRate,
                                                   TavroOpenFailure& reason)
{
    openedPorts.push_back(portNumber);
    std::unique_ptr<ITavroLine> line;
    if (!refuseOpen) line.reset(new Line(*this));
    return TavroSetUpLine(std::move(line), baudRate, reason);
}

bool FakeRegisterPort::Setup(std::uint32_t baudRate)
{
    baudRates.push_back(baudRate);
    return !refuseSetup;
}

void FakeRegisterPort::Purge()
{
    // What is still on its way comes after the purge.
    while (!pending.empty() && pending.front().atMs <= clockMs) pending.pop_front();
}

bool FakeRegisterPort::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written)
{
    if (throwOnWrite) throw std::runtime_error("port fault");
    written = length;
    // Unstuff what lies between DLE STX and DLE ETX.
    Bytes body;
    // A doubled DLE counts once: 05 10 10 07 between the marks becomes 05 10 07. The bound i + 2 <
    // length leaves out the closing pair.
    for (std::uint32_t i = 2; i + 2 < length; ++i) {
        body.push_back(data[i]);
        if (data[i] == DLE) ++i;
    }
    if (length < 4 || data[0] != DLE || data[1] != STX || body.size() < 3)
        throw std::logic_error("the driver wrote something that is not a frame");
    std::uint8_t sum = 0;
    for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
    if (sum != 0) throw std::logic_error("the driver wrote a frame with a wrong checksum");

    // body[0] is the sequence number, which Send returns in the answer, and the last byte is the
    // checksum; neither is part of the recorded data.
    Request request{body[1], Bytes(body.begin() + 2, body.end() - 1)};
    requests.push_back(request);

    Reply reply;
    auto queue = scripted.find(request.command);
    if (queue != scripted.end() && !queue->second.empty()) {
        reply = queue->second.front();
        queue->second.pop_front();
    } else {
        reply = DefaultReply(request);
    }
    // The scripted reply has already left its queue here, so a silent register still uses up its
    // script.
    if (silent) reply = Reply::Quiet();
    FollowReceipt(request, reply);
    Send(body[0], request.command, reply, data, length);
    return true;
}

bool FakeRegisterPort::ReadByte(std::uint8_t& byte)
{
    // A line with nothing due within the wait times out: the whole wait
    // passes at once, so the tests need not wait 3 s.
    if (pending.empty() || pending.front().atMs > clockMs + kTavroByteTimeoutMs) {
        clockMs += kTavroByteTimeoutMs;
        return false;
    }
    // The clock jumps forward to the byte's arrival; bytes already due leave it where it is.
    if (pending.front().atMs > clockMs) clockMs = pending.front().atMs;
    byte = pending.front().byte;
    pending.pop_front();
    return true;
}

bool FakeRegisterPort::Close()
{
    ++closes;
    return true;
}

Reply FakeRegisterPort::DefaultReply(const Request& request)
{
    switch (request.command) {
        case 0x00: {
            // Works on a copy, so the receipt bit does not stick in the status the test set.
            FakeStatus now = status;
            if (receiptOpen) now.s0 |= 0x40;
            return Reply::Ok(now.Encode());
        }
        case 0x01: return Reply::Ok({0x15, 0x08, 0x05});
        case 0x03: return Reply::Ok({0x12, 0x34, 0x56});
        case 0x1C: {
            const std::uint16_t address =
                static_cast<std::uint16_t>(request.data.at(0) | request.data.at(1) << 8);
            auto cell = memory.find(address);
            // A cell set by the test comes back whole, whatever length was asked for, which lets a
            // test send too few bytes. An unset one gives as many zeros as data[3] asks.
            return Reply::Ok(cell != memory.end() ? cell->second : Bytes(request.data.at(3), 0));
        }
        default: return Reply::Ok();
    }
}

void FakeRegisterPort::FollowReceipt(const Request& request, const Reply& reply)
{
    // An error byte, silence, garbage or an echo leaves the receipt as it was, unless carriedOut
    // is set.
    if (!reply.carriedOut && (reply.kind != Reply::Answer || reply.error != 0)) return;
    switch (request.command) {
        case 0x12:
        case 0x08: receiptOpen = true; break;
        case 0x0F: receiptOpen = false; break;
        case 0x14:
            if (request.data.size() >= 5 && (request.data[4] & 0x80)) receiptOpen = false;
            break;
        default: break;
    }
}

void FakeRegisterPort::Send(std::uint8_t sequence, std::uint8_t command, const Reply& reply,
                            const std::uint8_t* request, std::uint32_t length)
{
    if (reply.kind == Reply::Silence) return;
    if (reply.kind == Reply::Echo) {
        for (std::uint32_t i = 0; i < length; ++i) Put(request[i], clockMs);
        return;
    }
    // An answer cannot overtake an earlier one: at clock 0, a reply with afterMs 4000 is due at
    // 4000, and a second one with afterMs 0 is due at 4000 too.
    const std::uint64_t at = (freeAtMs > clockMs ? freeAtMs : clockMs) + reply.afterMs;
    freeAtMs = at;
    if (reply.kind == Reply::Raw) {
        for (std::uint8_t b : reply.raw) Put(b, at);
        return;
    }
    Bytes body{sequence, command, reply.status, reply.error, 0};
    body.insert(body.end(), reply.data.begin(), reply.data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t b : body) sum = static_cast<std::uint8_t>(sum + b);
    // Makes the whole body add up to 0 modulo 256: a sum of 0x2C gets 0xD4. It is added before
    // stuffing, so a checksum equal to DLE is doubled as well.
    body.push_back(static_cast<std::uint8_t>(0u - sum));
    Put(ACK, at);
    Put(DLE, at);
    Put(STX, at);
    for (std::uint8_t b : body) {
        Put(b, at);
        if (b == DLE) Put(DLE, at);
    }
    Put(DLE, at);
    Put(ETX, at);
}
