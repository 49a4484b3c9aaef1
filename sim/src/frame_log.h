// The record of every request received, one line each, flushed at once:
//   t=SECONDS seq=HH cmd=HH name=NAME len=N data=HEX valid=1|0 [reason=WHY]
//   baud=N lead=ack|nak|syn|none error=N status=HH executed=1|0 raw=HEX answer=HEX
//   [fault=FAULT]
// Bytes outside any frame give a line with reason=garbage and no seq or cmd.
#pragma once

#include <cstdio>
#include <string>

#include "frame.h"
#include "session.h"

namespace tavro_sim {

std::string FrameLogLine(double seconds, const ReceivedFrame& frame, const Outcome& outcome,
                         std::uint32_t baud);

class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool Open(const std::string& path);
    void Write(const std::string& line);

private:
    std::FILE* file = nullptr;
};

} // namespace tavro_sim
