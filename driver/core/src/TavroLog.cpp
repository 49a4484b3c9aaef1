// The log endpoint of a driver: the header of each line and where it goes.
#include "TavroLog.h"

#include <atomic>
#include <cstdio>

#include "TavroClock.h"
#include "TavroLogFile.h"
#include "TavroLogText.h"

namespace {

std::atomic<TavroLog::TraceSink> g_trace{nullptr};

#ifndef TAVRO_PRODUCT_VERSION
#define TAVRO_PRODUCT_VERSION "0.0.0"
#endif

} // namespace

namespace TavroLog {

void SetTraceSink(TraceSink sink)
{
    g_trace.store(sink);
}

} // namespace TavroLog

VUDAdazaLog::VUDAdazaLog(ITavroClock& clock, ITavroLogFile& file)
    : clock_(&clock), file_(&file), settings_(file.ReadSettings())
{}

// "2026-12-25 14:03:07.125 pid=1234 tid=5678 COM3 9600 "
std::string VUDAdazaLog::Header(std::uint8_t portNumber, std::uint32_t baudRate) const
{
    const TavroClockStamp now = clock_->Now();
    char header[128];
    std::snprintf(header, sizeof header, "%04u-%02u-%02u %02u:%02u:%02u.%03u pid=%lu tid=%lu ",
                  now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                  now.process, now.thread);
    std::string text = header;
    // Before the first open the driver has no port: "COM- 0".
    text += portNumber ? "COM" + std::to_string(portNumber) : std::string("COM-");
    text += " " + std::to_string(baudRate) + " ";
    return text;
}

// "... COM- 0 start bits=32 version=1.0.0 program="C:\\POS\\pos.exe"": which
// program of which bitness and which driver wrote the lines that follow.
// The program is last, as a quoted field, since a path may hold spaces.
std::string VUDAdazaLog::StartLine() const
{
    const int bits = sizeof(void*) == 8 ? 64 : 32;
    return Header(0, 0) + "start bits=" + std::to_string(bits) +
           " version=" TAVRO_PRODUCT_VERSION " program=" + TavroLogText::Quoted(clock_->Program());
}

void VUDAdazaLog::Start(std::uint8_t portNumber, std::uint32_t baudRate)
{
    settings_ = file_->ReadSettings();
    portNumber_ = portNumber;
    baudRate_ = baudRate;
}

bool VUDAdazaLog::IsOpen() const
{
    return settings_.enabled || g_trace.load() != nullptr;
}

void VUDAdazaLog::Write(const std::string& text) const noexcept
{
    try {
        const TavroLog::TraceSink trace = g_trace.load();
        if (!settings_.enabled && !trace) return;
        const std::string line = Header(portNumber_, baudRate_) + text;
        if (settings_.enabled)
            file_->Append(settings_.folder, settings_.maxBytes, line,
                          [this] { return StartLine(); });
        if (trace) trace(line);
    } catch (...) {
        // No memory for the line: it is lost, the operation goes on.
    }
}
