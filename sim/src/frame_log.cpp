/*
 * Formats each received record and its outcome as one line of key=value fields parted by spaces,
 * and appends such lines to a file. FrameLogLine only builds text; FrameLog owns the file handle
 * and closes it at the end. Write does nothing until Open has succeeded, so logging can stay off
 * without checks by the caller.
 */
#include "frame_log.h"

#include "append_file.h"
#include "register.h"

namespace tavro_sim {

std::string FrameLogLine(double seconds, const ReceivedFrame& frame, const Outcome& outcome,
                         std::uint32_t baud)
{
    char t[32];
    std::snprintf(t, sizeof t, "t=%.3f", seconds);
    std::string line = t;
    auto hexByte = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02x", v & 0xFF);
        return std::string(b);
    };
    // Stray bytes have no sequence, command or data, so they show up under raw= alone.
    if (!frame.garbage) {
        if (frame.seq >= 0) line += " seq=" + hexByte(frame.seq);
        if (frame.cmd >= 0) {
            const char* name = Register::CommandName(static_cast<std::uint8_t>(frame.cmd));
            // An empty name marks a code the register does not know.
            line += " cmd=" + hexByte(frame.cmd) + " name=" + (*name ? name : "unknown");
        }
        line += " len=" + std::to_string(frame.data.size()) + " data=" + Hex(frame.data);
    }
    line += std::string(" valid=") + (frame.valid ? "1" : "0");
    if (!frame.valid) line += " reason=" + frame.reason;
    line += " baud=" + std::to_string(baud) + " lead=" + outcome.lead;
    // A negative error means there is no status to show, so both fields are left out.
    if (outcome.error >= 0)
        line += " error=" + std::to_string(outcome.error) + " status=" + hexByte(outcome.status1);
    line += std::string(" executed=") + (outcome.executed ? "1" : "0");
    line += " raw=" + Hex(frame.raw);
    // Every byte sent back, lead and SYN bytes included, so a client's own
    // record of the line can be set against this one.
    Bytes answer;
    for (const Chunk& chunk : outcome.chunks)
        answer.insert(answer.end(), chunk.bytes.begin(), chunk.bytes.end());
    line += " answer=" + Hex(answer);
    if (!outcome.fault.empty()) {
        // Spaces part the fields, so "nak count=2" is written as fault=nak,count=2 to stay one
        // field.
        std::string f = outcome.fault;
        for (char& c : f)
            if (c == ' ') c = ',';
        line += " fault=" + f;
    }
    return line;
}

FrameLog::~FrameLog()
{
    if (file) std::fclose(file);
}

bool FrameLog::Open(const std::string& path)
{
    file = OpenAppend(path);
    return file != nullptr;
}

void FrameLog::Write(const std::string& line)
{
    if (!file) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    // Flushing after each line lets a reader follow the log live and keeps written lines if the
    // process dies.
    std::fflush(file);
}

} // namespace tavro_sim
