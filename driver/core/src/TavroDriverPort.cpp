// Construction, destruction and the port layer of the driver.
#include "StatusAnswer.h"
#include "TavroDriver.h"
#include "TavroLogText.h"
#include "TavroRecordingLine.h"

// Takes ownership of the line. One that refuses its setup is closed here, so a null return leaves
// the caller nothing to close and reason says which step failed.
std::unique_ptr<ITavroLine> TavroSetUpLine(std::unique_ptr<ITavroLine> line, std::uint32_t baudRate,
                                           TavroOpenFailure& reason)
{
    reason = TavroOpenFailure::None;
    if (!line) {
        reason = TavroOpenFailure::NotOpened;
        return nullptr;
    }
    if (!line->Setup(baudRate)) {
        line->Close();
        reason = TavroOpenFailure::SetupRefused;
        return nullptr;
    }
    return line;
}

TTavroDriver::TTavroDriver(ITavroPort& port, ITavroClock& clock, ITavroLogFile& logFile)
    : log(clock, logFile), port_(&port), clock_(&clock)
{}

// Members are initialised in the order the class declares them, so ownedPort_ must stay declared
// before port_, which reads it. A null port is accepted here and turns into drPortOpenFailed in
// OpenLine.
TTavroDriver::TTavroDriver(std::unique_ptr<ITavroPort> port, ITavroClock& clock,
                           ITavroLogFile& logFile)
    : log(clock, logFile), ownedPort_(std::move(port)), port_(ownedPort_.get()), clock_(&clock)
{}

TTavroDriver::~TTavroDriver()
{
    if (line_) line_->Close();
}

TavroDriverResult TTavroDriver::OpenPort(std::uint8_t portNumber, std::uint32_t baudRate)
{
    if (line_) return drPortAlreadyOpen;
    // Start reads the log settings again, so it must come before the IsOpen test below; a failed
    // open is then also logged under its own port number and speed.
    log.Start(portNumber, baudRate);
    lineFailure_.clear();
    // Only an explicit open forgets the register. A line revived in SendCommand keeps identity_,
    // to be compared with the serial number it then reads.
    identity_.clear();
    unverified_ = false;
    const TavroDriverResult result = OpenLine(portNumber, baudRate);
    if (log.IsOpen()) {
        // The first line of a port says what it is: "COM3 serial 9600",
        // "COM9 = tcp 127.0.0.1:4101".
        if (line_)
            log.Write("port COM" + std::to_string(portNumber) + " " + line_->Describe(baudRate));
        std::string text = std::string("OpenPort result=") + TavroLogText::ResultName(result);
        if (!lineFailure_.empty()) text += " reason=" + TavroLogText::Quoted(lineFailure_);
        log.Write(text);
    }
    return result;
}

TavroDriverResult TTavroDriver::OpenLine(std::uint8_t portNumber, std::uint32_t baudRate)
{
    // An owning driver handed no port has nothing to open: a failed open,
    // not a crash.
    if (!port_) return drPortOpenFailed;
    TavroOpenFailure reason = TavroOpenFailure::None;
    std::unique_ptr<ITavroLine> line = port_->Open(portNumber, baudRate, reason);
    if (!line) {
        lineFailure_ = port_->OpenFailureText();
        return reason == TavroOpenFailure::SetupRefused ? drPortSetupFailed : drPortOpenFailed;
    }
    // The wrapper records what an exchange reads, which LoggedExchange needs for the answer field
    // of its line.
    line_.reset(new TavroRecordingLine(std::move(line)));
    ++connections_;
    log.SetSpeed(baudRate);
    return drOk;
}

TavroDriverResult TTavroDriver::ClosePort()
{
    TavroDriverResult result = drPortNotOpen;
    if (line_) {
        result = line_->Close() ? drOk : drPortCloseFailed;
        // A line that failed to close is kept: IsPortOpen stays true, OpenPort still answers
        // drPortAlreadyOpen, and ClosePort can be tried again.
        if (result == drOk) line_.reset();
    }
    if (log.IsOpen())
        log.Write(std::string("ClosePort result=") + TavroLogText::ResultName(result));
    return result;
}

bool TTavroDriver::IsPortOpen() const
{
    return line_ != nullptr;
}

TavroDriverResult TTavroDriver::SetupPort(std::uint32_t baudRate)
{
    if (!line_) return drPortNotOpen;
    if (!line_->Setup(baudRate)) return drPortSetupFailed;
    // Reached only after the line took the new speed, so a refused change leaves the old speed in
    // the log's line headers.
    log.SetSpeed(baudRate);
    return drOk;
}

TavroDriverResult TTavroDriver::PurgePort()
{
    if (line_) line_->Purge();
    return drOk;
}

bool TTavroDriver::HasLevel(std::uint32_t level) const
{
    // The comparison is unsigned, so a negative protocolLevel meets every level: -1 becomes
    // 4294967295.
    return static_cast<std::uint32_t>(protocolLevel) >= level;
}

void TTavroDriver::SetProtocolLevel(std::int32_t level)
{
    protocolLevel = level;
}

std::int32_t TTavroDriver::GetProtocolLevel() const
{
    return protocolLevel;
}

void TTavroDriver::NoteIdentity(const std::uint8_t* data, std::size_t length)
{
    // The first serial number read after an open stays for comparison; an answer without one
    // leaves identity_ empty for a later answer to fill.
    if (!identity_.empty() || unverified_) return;
    identity_ = Tavro::ParseStatusAnswer(data, length).serialNumber;
}

TavroDriverResult TTavroDriver::IdentifyRevivedLine()
{
    // The status question below is an exchange too: it must not start
    // another identification.
    identifying_ = true;
    std::vector<std::uint8_t> data;
    const TavroDriverResult result = GetStatus(data);
    const std::string serial = Tavro::ParseStatusAnswer(data.data(), data.size()).serialNumber;
    identifying_ = false;
    // No answer (the register not back yet): the call fails as on a dead
    // line, and the next one asks again.
    if (result != drOk && result != drStatusFlags) return result;
    if (serial != identity_) {
        lineFailure_ = "the connection came back to another register (serial number \"" + serial +
                       "\", not \"" + identity_ + "\"); it is not used";
        // unverified_ stays true, so the next command asks for the serial number again before
        // anything else is sent.
        return drPortOpenFailed;
    }
    unverified_ = false;
    return drOk;
}
