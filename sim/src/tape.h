// The paper tape: what the register prints, as UTF-8 lines to a file and to
// the terminal. Each line is flushed at once so that a test reading the file
// sees everything printed so far.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace tavro_sim {

constexpr std::size_t kTapeWidth = 36; // characters per printed line

class Tape {
public:
    Tape() = default;
    ~Tape();
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;

    bool OpenFile(const std::string& path); // appends
    void EchoTo(std::FILE* terminal) { echo = terminal; }
    // For a terminal that wants the text in another form (a Windows console
    // takes its own code page): each line, UTF-8, without its line end.
    void EchoWith(std::function<void(const std::string&)> sink) { echoSink = std::move(sink); }
    void KeepLines(bool keep) { keep_ = keep; }

    void Line(const std::string& text);
    // Left text and right text on one line, the right one flush right.
    void Pair(const std::string& left, const std::string& right);
    void Centered(const std::string& text);
    void Rule(char c = '-');

    const std::vector<std::string>& Lines() const { return lines; }
    // Lines printed from here on are also collected for a receipt copy.
    void StartCapture() { capture.clear(), capturing = true; }
    std::vector<std::string> StopCapture();

private:
    std::FILE* file = nullptr;
    std::FILE* echo = nullptr;
    std::function<void(const std::string&)> echoSink;
    bool keep_ = false;
    bool capturing = false;
    std::vector<std::string> lines;
    std::vector<std::string> capture;
};

// The first characters of a UTF-8 text, at most that many.
std::string Utf8Prefix(const std::string& text, std::size_t characters);

// 12345 -> "123.45", -5 -> "-0.05"
std::string Money(std::int64_t amount);
// Quantity with its decimal places: 1500, 3 -> "1.500"
std::string Quantity(std::int64_t quantity, int decimals);
// Tax rate with two decimals: 2000 -> "20.00%"
std::string Rate(unsigned rate);
// Tax group letter: 0 -> "А"
std::string GroupLetter(int group);

} // namespace tavro_sim
