#include "ProgressLine.h"

#include "ConsoleText.h"

namespace TavroCli {

ProgressLine::ProgressLine() : terminal_(ErrorIsTerminal()) {}

ProgressLine::~ProgressLine()
{
    Clear();
}

void ProgressLine::Show(const std::string& text)
{
    if (!terminal_) {
        WriteError(text);
        return;
    }
    // A shorter text is padded so no tail of the longer one stays behind.
    std::string line = "\r" + text;
    if (text.size() < width_) line += std::string(width_ - text.size(), ' ');
    width_ = text.size();
    WriteErrorRaw(line);
}

void ProgressLine::Clear()
{
    if (!terminal_ || width_ == 0) return;
    WriteErrorRaw("\r" + std::string(width_, ' ') + "\r");
    width_ = 0;
}

} // namespace TavroCli
