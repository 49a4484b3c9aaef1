// The progress of a long run (find's tries) on standard error: on a
// terminal one line that is rewritten; otherwise a plain line a step, so a
// log of the output still shows what was tried.
#pragma once

#include <cstddef>
#include <string>

namespace TavroCli {

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(const std::string& text);
    // Before a line of results: the progress line is wiped first.
    void Clear();

private:
    bool terminal_;
    std::size_t width_ = 0;
};

} // namespace TavroCli
