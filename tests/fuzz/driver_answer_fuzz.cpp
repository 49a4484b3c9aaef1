// The fuzzer's bytes are the register: every answer the driver reads, and
// the commands, protocol level and port failures it meets them with.
//
// Input, operation after operation until the bytes run out:
//   op       command to run (index into kOperations)
//   setup    bits 0-1 protocol level (3 = -1), bit 2 the write fails, bit 3 a
//            short write, bit 4 close and reopen first (bit 5 the open fails,
//            bit 6 the line settings fail, bit 7 the close fails)
//   args     what the command takes (numbers and texts, read as needed)
//   answer   mode byte: bit 0 raw, else a well-formed frame
//     raw:   length byte (bit 1 of mode: repeat the bytes past the driver's
//            buffer; bit 2: every byte takes 2.5 s of line time, so a long
//            run of them outlives the driver's keep-alive limit), then that
//            many bytes as they are
//     frame: lead choice (ACK, NAK, SYN, or the next byte), status1, error,
//            status3, data length, data, then spoil bits: sequence, command,
//            checksum off by one; SYN bytes before and after the lead; cut
//            the frame short at the next byte
// After the answer's bytes the line is silent, as a register that stopped.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "TavroDriver.h"
#include "TavroPort.h"

namespace {

// Aborting turns a failed expectation into a crash, which libFuzzer reports together with the
// input that led to it.
[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "driver_answer_fuzz: %s\n", what);
    std::abort();
}

// One cursor over the fuzzer's bytes, shared by the operation loop, the argument readers and
// FuzzPort's answers. What one of them takes shifts what the next one sees, so adding or dropping
// a read changes the meaning of the bytes after it.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    // Past the end this returns 0 and stays put, so an operation begun on the last bytes still
    // gets defined arguments.
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Dword()
    {
        return static_cast<std::uint32_t>(Word()) | std::uint32_t(Word()) << 16;
    }
    // A text of up to 63 characters; no zero byte inside, as a C string.
    std::string Text()
    {
        std::string text;
        const std::size_t length = Byte() & 0x3F;
        // A dropped zero still counts against length: a length byte of 0x45 gives 5 bytes to read,
        // and with one zero among them the text has 4 characters.
        for (std::size_t i = 0; i < length && !Empty(); ++i) {
            const char c = static_cast<char>(Byte());
            if (c != '\0') text.push_back(c);
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Builds lead, 0x10 0x02, the body and its checksum with 0x10 doubled, then 0x10 0x03. Body 01 10
// 05 sums to 0x16, so the checksum is 0xEA and the bytes after the lead are 10 02 01 10 10 05 EA
// 10 03.
std::vector<std::uint8_t> Stuffed(std::uint8_t lead, const std::vector<std::uint8_t>& body,
                                  int checksumDelta)
{
    std::vector<std::uint8_t> out = {lead, 0x10, 0x02};
    std::uint8_t sum = 0;
    // A doubled 0x10 keeps a 0x10 0x03 inside the body from looking like the end of the frame. The
    // second copy is not added to the sum.
    auto emit = [&out](std::uint8_t b) {
        out.push_back(b);
        if (b == 0x10) out.push_back(b);
    };
    for (std::uint8_t b : body) {
        sum = static_cast<std::uint8_t>(sum + b);
        emit(b);
    }
    // Body and checksum add up to 0 modulo 256 when checksumDelta is 0. The checksum goes through
    // emit as well, because a sum of 0xF0 makes it 0x10.
    emit(static_cast<std::uint8_t>(0 - sum + checksumDelta));
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// Plays the register. A write by the driver is checked as a request and at once queues an answer
// in line_, which later reads drain. Input is held by reference and must outlive the port.
class FuzzPort : public ITavroPort {
public:
    explicit FuzzPort(Input& input) : input_(input) {}

    std::unique_ptr<ITavroLine> Open(std::uint8_t, std::uint32_t baudRate,
                                     TavroOpenFailure& reason) override
    {
        std::unique_ptr<ITavroLine> line;
        if (!failOpen) {
            // Counted before the line is set up, so a line given up after failed settings still
            // has to be closed, or the count stays above 0 at the end of the run.
            ++openHandles;
            line.reset(new Line(*this));
        }
        return TavroSetUpLine(std::move(line), baudRate, reason);
    }

    // Set by the fuzz loop around single steps and cleared afterwards, so the first open and the
    // driver's destruction run without planned failures.
    bool failOpen = false, failSetup = false, failClose = false;
    bool failWrite = false, shortWrite = false;
    // Only a Close that succeeds lowers this; destroying a Line does not, so a line dropped
    // unclosed shows up in the final check.
    int openHandles = 0;

private:
    // One open line; the driver must not use it once it closed.
    class Line final : public ITavroLine {
    public:
        explicit Line(FuzzPort& port) : port_(port) {}
        // The rate is ignored: a changed baud rate has no effect on how this line delivers its
        // bytes.
        bool Setup(std::uint32_t) override { return Check().SetupLine(); }
        void Purge() override { Check().line_.clear(); }
        bool Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written) override
        {
            return Check().WriteLine(data, length, written);
        }
        bool ReadByte(std::uint8_t& byte) override { return Check().ReadLine(byte); }
        bool Close() override
        {
            Check();
            // A failed close leaves both the count and closed_ as they were, so the line may still
            // be used and closed again.
            if (port_.failClose) return false;
            --port_.openHandles;
            closed_ = true;
            return true;
        }
        // Line time, played faster than the wall clock.
        std::uint64_t Milliseconds() override { return port_.clockMs_; }

    private:
        FuzzPort& Check() const
        {
            if (closed_ || port_.openHandles <= 0) Broken("line used after its close");
            return port_;
        }
        FuzzPort& port_;
        bool closed_ = false;
    };

    bool SetupLine() const { return !failSetup; }
    bool WriteLine(const std::uint8_t* data, std::uint32_t length, std::uint32_t& written)
    {
        // Looks only at the length and the opening pair; the loop below then takes the last two
        // bytes to be the closing pair without comparing them.
        if (length < 6 || data[0] != 0x10 || data[1] != 0x02) Broken("request is not a frame");
        // The answer is made now, from the request it answers.
        std::vector<std::uint8_t> body;
        // Undoes the doubling between the opening and closing pairs. For 10 02 05 10 10 2A CS 10
        // 03, with CS the checksum, i runs from 2 to 6 and skips 4, leaving 05 10 2A CS.
        for (std::uint32_t i = 2; i + 2 < length; ++i) {
            body.push_back(data[i]);
            if (data[i] == 0x10) ++i;
        }
        if (body.size() < 3) Broken("request without sequence, command and checksum");
        if (body[0] == 0 || body[0] == 255) Broken("sequence 0 or 255 sent");
        // Made before the write failures are played, so a failed or short write uses up the same
        // input as a good one and also leaves an answer waiting.
        MakeAnswer(body[0], body[1]);
        if (failWrite) {
            written = 0;
            return false;
        }
        written = shortWrite ? length - 1 : length;
        return true;
    }
    bool ReadLine(std::uint8_t& byte)
    {
        // An empty queue is silence and does not move the clock; time passes only as bytes are
        // delivered.
        if (line_.empty()) return false;
        clockMs_ += byteMs_;
        byte = line_.front();
        line_.pop_front();
        return true;
    }
    void MakeAnswer(std::uint8_t sequence, std::uint8_t command)
    {
        // Unread bytes of the previous answer go first, so two answers never run together in the
        // queue.
        line_.clear();
        const std::uint8_t mode = input_.Byte();
        // Slow bytes need bit 0 as well, because in frame mode bit 2 belongs to the lead choice.
        byteMs_ = (mode & 5) == 5 ? 2500 : 1;
        if (mode & 1) {
            std::vector<std::uint8_t> raw;
            const std::size_t length = input_.Byte();
            for (std::size_t i = 0; i < length && !input_.Empty(); ++i)
                raw.push_back(input_.Byte());
            // Makes the total exceed 1100 bytes: 100 raw bytes are sent 12 times for 1200, 3 bytes
            // 367 times for 1101. The empty test comes first to avoid dividing by zero.
            const std::size_t repeat = (mode & 2) && !raw.empty() ? 1100 / raw.size() + 1 : 1;
            for (std::size_t r = 0; r < repeat; ++r)
                line_.insert(line_.end(), raw.begin(), raw.end());
            return;
        }
        static const std::uint8_t kLeads[] = {0x06, 0x15, 0x16};
        // Bits 1 and 2 of mode pick the lead; mode 0x06 gives 3, which takes the lead from the
        // input.
        const std::uint8_t choice = (mode >> 1) & 3;
        const std::uint8_t lead = choice < 3 ? kLeads[choice] : input_.Byte();
        // A braced list is evaluated left to right, so the three input bytes keep their order in
        // the body.
        std::vector<std::uint8_t> body = {sequence, command, input_.Byte(), input_.Byte(),
                                          input_.Byte()};
        // The length only steers the loop and is not put into the frame. With mode bit 3 it
        // reaches 255 * 5 = 1275; once the input runs out, the rest of the data is zeros.
        std::size_t dataLength = input_.Byte();
        if (mode & 0x08) dataLength *= 5; // past what the length byte can count
        for (std::size_t i = 0; i < dataLength; ++i) body.push_back(input_.Byte());
        const std::uint8_t spoil = input_.Byte();
        // Sequence and command are altered before Stuffed sums the body, so the checksum still
        // matches them. Only spoil bit 2 makes the checksum itself wrong.
        if (spoil & 1) body[0] = static_cast<std::uint8_t>(body[0] + 1);
        if (spoil & 2) body[1] = static_cast<std::uint8_t>(body[1] + 1);
        std::vector<std::uint8_t> frame = Stuffed(lead, body, (spoil & 4) ? 1 : 0);
        if (spoil & 8) frame.insert(frame.begin(), (spoil >> 4) & 3, 0x16);
        // Goes in behind the frame's first byte, which is the lead unless the line above has put
        // 0x16 bytes in front of it.
        if (spoil & 0x40) frame.insert(frame.begin() + 1, 3, 0x16);
        // The modulus allows any length from nothing to the whole frame, as far as one byte
        // reaches: with 11 bytes, 11 keeps them all and 12 leaves none.
        if (spoil & 0x80) frame.resize(input_.Byte() % (frame.size() + 1));
        line_.assign(frame.begin(), frame.end());
    }

    Input& input_;
    std::deque<std::uint8_t> line_;
    std::uint64_t clockMs_ = 0;
    std::uint64_t byteMs_ = 1;
};

// Reads every byte of an output, so the sanitizer sees a length that runs
// past its allocation.
void Touch(const std::uint8_t* bytes, std::size_t length)
{
    // volatile keeps the compiler from dropping a loop whose sum nobody uses, and the reads with
    // it.
    volatile std::uint8_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
}

// Outputs the driver hands back are checked here.
struct Operation {
    const char* name;
    TavroDriverResult (*run)(TTavroDriver&, Input&);
};

TavroDriverResult RunGetStatus(TTavroDriver& d, Input&)
{
    std::vector<std::uint8_t> out;
    const TavroDriverResult r = d.GetStatus(out);
    // An empty output is exempt, since a call that brought no data need not agree with
    // AnswerLength.
    if (!out.empty() && out.size() != d.AnswerLength())
        Broken("GetStatus output and answer length disagree");
    if (out.size() > 255) Broken("GetStatus length beyond an answer");
    Touch(out.data(), out.size());
    return r;
}

TavroDriverResult RunSixDigits(TTavroDriver& d, Input& in)
{
    std::string out;
    const TavroDriverResult r = (in.Byte() & 1) ? d.GetTime(out) : d.GetDate(out);
    // Status bits beside an error byte of 0 still hand the digits back.
    const bool whole = r == drOk || r == drStatusFlags;
    if (whole != !out.empty()) Broken("digits handed out on failure, or none on success");
    if (!out.empty() && out.size() != 6) Broken("digits not six characters");
    return r;
}

TavroDriverResult RunReadMemory(TTavroDriver& d, Input& in)
{
    std::vector<std::uint8_t> out;
    const std::uint16_t address = in.Word();
    const std::uint8_t area = in.Byte();
    const std::uint8_t count = in.Byte();
    const TavroDriverResult r = d.ReadMemory(address, area, count, out);
    // drStatusFlags counts as success here too, so memory may come with it; any other failure must
    // leave the output empty.
    if (r != drOk && r != drStatusFlags && !out.empty()) Broken("memory handed out on failure");
    Touch(out.data(), out.size());
    return r;
}

TavroDriverResult RunCashSum(TTavroDriver& d, Input&)
{
    std::array<std::uint8_t, 8> buffer;
    buffer.fill(0xAA);
    return d.GetCashSum(buffer);
}

TavroDriverResult RunSendCommand(TTavroDriver& d, Input& in)
{
    const std::uint8_t command = in.Byte();
    std::uint8_t data[300];
    // The most is 255 + 45 = 300, exactly the size of data, so raising either number means
    // enlarging the array.
    const std::uint32_t length = in.Byte() + (in.Byte() & 1 ? 45 : 0); // a few past the limit
    for (std::uint32_t i = 0; i < length; ++i) data[i] = in.Byte();
    return d.SendCommand(command, data, length);
}

TavroDriverResult RunTaxRates(TTavroDriver& d, Input& in)
{
    std::uint8_t rates[12];
    for (std::uint8_t& b : rates) b = in.Byte();
    const std::uint16_t password = in.Word();
    // count stays within 0 to 7 and decimals within 0 to 8, whatever the bytes are.
    const std::uint8_t count = in.Byte() % 8;
    const std::uint8_t decimals = in.Byte() % 9;
    return d.SetTaxRates(password, count, rates, decimals, in.Byte() & 1);
}

// The call must use the names d and text. Flags are taken from the text's length to save an input
// byte: 3 characters set both flags of DisplayText, 2 only the last one.
#define TEXT_OP(call)                                                                              \
    [](TTavroDriver& d, Input& in) {                                                               \
        const std::string text = in.Text();                                                        \
        return call;                                                                               \
    }

// Picked by the op byte modulo the 30 entries, so 35 runs entry 5, SaleItem. Reordering or
// inserting entries changes what saved inputs do.
const Operation kOperations[] = {
    {"GetStatus", RunGetStatus},
    {"GetDateTime", RunSixDigits},
    {"ReadMemory", RunReadMemory},
    {"GetCashSum", RunCashSum},
    {"SendCommand", RunSendCommand},
    {"SaleItem",
     [](TTavroDriver& d, Input& in) {
         // Values are read one statement at a time because C++ does not fix the order in which
         // call arguments are evaluated.
         const std::uint32_t quantity = in.Dword();
         const std::uint8_t decimals = in.Byte() % 10;
         const std::int32_t price = static_cast<std::int32_t>(in.Dword());
         const std::uint8_t tax = in.Byte();
         const std::uint32_t article = in.Dword();
         const bool refund = in.Byte() & 1;
         const std::string name = in.Text();
         return refund ? d.RefundItem(quantity, decimals, false, price, tax, name.c_str(), article)
                       : d.SaleItem(quantity, decimals, true, price, tax, name.c_str(), article);
     }},
    {"Payment",
     [](TTavroDriver& d, Input& in) {
         const std::uint8_t kind = in.Byte();
         const std::uint32_t sum = in.Dword();
         const std::string text = in.Text();
         // Bit 7 of kind doubles as the flag and is still passed on inside kind: 0x81 sends 0x81
         // and true.
         return d.Payment(kind, sum, kind & 0x80, text.c_str());
     }},
    {"PrintComment", TEXT_OP(d.PrintComment(text.c_str(), text.size() & 1))},
    {"Discount",
     [](TTavroDriver& d, Input& in) {
         const std::uint8_t kind = in.Byte();
         const std::uint32_t value = in.Dword();
         const std::string text = in.Text();
         return d.Discount(kind, value, text.c_str());
     }},
    {"CashIn",
     [](TTavroDriver& d, Input& in) { return d.CashIn(static_cast<std::int32_t>(in.Dword())); }},
    {"CashOut",
     [](TTavroDriver& d, Input& in) { return d.CashOut(static_cast<std::int32_t>(in.Dword())); }},
    {"ReceiptText", TEXT_OP(d.SetReceiptText(text.size() & 1, text.c_str()))},
    {"CancelReceipt", [](TTavroDriver& d, Input&) { return d.CancelReceipt(); }},
    {"ToggleNonFiscal", [](TTavroDriver& d, Input&) { return d.ToggleNonFiscal(); }},
    {"PrintReceiptCopy", [](TTavroDriver& d, Input&) { return d.PrintReceiptCopy(); }},
    {"SetTime", TEXT_OP(d.SetTime(text.c_str()))},
    {"SetDate", TEXT_OP(d.SetDate(text.c_str()))},
    {"Reports",
     [](TTavroDriver& d, Input& in) {
         const std::uint8_t which = in.Byte() % 4;
         const std::uint16_t password = in.Word();
         switch (which) {
             case 0: return d.PrintXReport(password);
             case 1: return d.PrintZReport(password);
             case 2: return d.PrintArtZReport(password);
             default: return d.PrintArtXReport(password);
         }
     }},
    {"DateReport",
     [](TTavroDriver& d, Input& in) {
         const std::uint16_t password = in.Word();
         const bool full = in.Byte() & 1;
         const std::string first = in.Text();
         const std::string last = in.Text();
         return full ? d.PrintFullDateReport(password, first.c_str(), last.c_str())
                     : d.PrintShortDateReport(password, first.c_str(), last.c_str());
     }},
    {"NumberReport",
     [](TTavroDriver& d, Input& in) {
         const std::uint16_t password = in.Word();
         const std::uint16_t first = in.Word();
         return d.PrintNumberReport(password, first, in.Word());
     }},
    {"ChangePassword",
     [](TTavroDriver& d, Input& in) {
         const std::uint16_t old = in.Word();
         const std::uint16_t now = in.Word();
         return d.ChangePassword(old, now, in.Byte());
     }},
    {"SetCashier",
     [](TTavroDriver& d, Input& in) {
         const std::uint8_t number = in.Byte();
         const std::uint16_t password = in.Word();
         const std::string name = in.Text();
         return d.SetCashier(number, password, name.c_str());
     }},
    {"SetTaxRates", RunTaxRates},
    {"DisplayText", TEXT_OP(d.DisplayText(text.size() & 1, text.c_str(), text.size() & 2))},
    {"OpenDrawer", [](TTavroDriver& d, Input&) { return d.OpenDrawer(); }},
    {"Feed", [](TTavroDriver& d, Input&) { return d.Feed(); }},
    {"PrintVersion", [](TTavroDriver& d, Input&) { return d.PrintVersion(); }},
    {"ToggleOnlineMode", [](TTavroDriver& d, Input&) { return d.ToggleOnlineMode(); }},
    {"ToggleRecSumDisplay", [](TTavroDriver& d, Input&) { return d.ToggleRecSumDisplay(); }},
    {"SetBaudRate",
     [](TTavroDriver& d, Input& in) {
         static const std::uint32_t kRates[] = {9600, 19200, 38400, 4800};
         return d.SetBaudRate(kRates[in.Byte() % 4]);
     }},
};

constexpr std::size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

} // namespace

// The exchange log's trace sees every line the driver builds from what the
// line brought: whatever came, a line stays one line.
static void CheckLogLine(const std::string& line)
{
    if (line.find_first_of("\r\n") != std::string::npos) Broken("a log line broken in two");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Set before the driver exists, so log lines from the first open are checked as well.
    TavroLog::SetTraceSink(CheckLogLine);
    Input input(data, size);
    FuzzPort port(input);
    {
        // The driver lives in an inner block so that its destructor has run before the handles are
        // counted. The port and input are declared outside because it uses them until then.
        TTavroDriver driver(port, TavroSystemClock(), TavroSystemLogFile());
        if (driver.OpenPort(5, 9600) != drOk) Broken("first open failed");
        // The cap of 64 bounds the time one long input can take.
        for (int operations = 0; !input.Empty() && operations < 64; ++operations) {
            const Operation& op = kOperations[input.Byte() % kOperationCount];
            const std::uint8_t setup = input.Byte();
            const int level = setup & 3;
            driver.SetProtocolLevel(level == 3 ? -1 : level);
            if (setup & 0x10) {
                // Failing is limited to this one ClosePort; the flag is cleared before the reopen.
                // Bits 5 to 7 count only together with bit 4.
                port.failClose = setup & 0x80;
                driver.ClosePort();
                port.failClose = false;
                port.failOpen = setup & 0x20;
                port.failSetup = setup & 0x40;
                // The result is ignored on purpose: after a failed reopen the operation runs
                // anyway and may answer drPortNotOpen.
                driver.OpenPort(5, 9600);
                port.failOpen = port.failSetup = false;
            }
            port.failWrite = setup & 0x04;
            port.shortWrite = setup & 0x08;
            // Taken after the reopen, so nothing ClosePort or OpenPort does to the sequence is
            // blamed on the operation.
            const std::uint8_t sequenceBefore = driver.SequenceNumber();
            const TavroDriverResult result = op.run(driver, input);
            // Relies on drLevelTooLow being the highest code; a code added after it would stop the
            // fuzzer here.
            if (result > drLevelTooLow) Broken("result outside the driver's codes");
            if (driver.SequenceNumber() == 0 || driver.SequenceNumber() == 255)
                Broken("sequence 0 or 255 kept");
            // Refused before anything was sent: the sequence stays.
            if ((result == drTextTooLong || result == drLevelTooLow || result == drPortNotOpen ||
                 result == drOutputInUse) &&
                driver.SequenceNumber() != sequenceBefore)
                Broken("sequence moved for a request that was never sent");
            port.failWrite = port.shortWrite = false;
        }
    }
    if (port.openHandles != 0) Broken("port handle left open by the driver");
    return 0;
}
