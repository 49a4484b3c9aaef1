/*
 * Formats register output and puts it on the paper tape. Pair, Centered and Rule build a line and
 * hand it to Line, the one place that cuts to the tape width and passes the text to the file, the
 * echoes, the kept lines and a running capture. Widths are counted in UTF-8 characters, not bytes,
 * so Cyrillic text lines up.
 */
#include "tape.h"

#include "append_file.h"
#include "oem866.h"

namespace tavro_sim {

Tape::~Tape()
{
    if (file) std::fclose(file);
}

bool Tape::OpenFile(const std::string& path)
{
    if (file) std::fclose(file);
    file = OpenAppend(path);
    return file != nullptr;
}

std::string Utf8Prefix(const std::string& text, std::size_t characters)
{
    // Stops on the lead byte of the first character too many, so no character is split: two
    // characters of "АБВ" end at byte 4.
    std::size_t at = 0, seen = 0;
    while (at < text.size()) {
        // A character starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            if (seen == characters) break;
            ++seen;
        }
        ++at;
    }
    return text.substr(0, at);
}

void Tape::Line(const std::string& whole)
{
    // The print head has so many positions: the rest of a longer line is
    // not printed.
    const std::string text = Utf8Prefix(whole, kTapeWidth);
    if (file) {
        std::fputs(text.c_str(), file);
        std::fputc('\n', file);
        std::fflush(file);
    }
    if (echo) {
        std::fputs(text.c_str(), echo);
        std::fputc('\n', echo);
        std::fflush(echo);
    }
    if (echoSink) echoSink(text);
    if (keep_) lines.push_back(text);
    if (capturing) capture.push_back(text);
}

void Tape::Pair(const std::string& left, const std::string& right)
{
    // The figure on the right always shows whole; a left text too long for
    // the rest of the line is cut, one space before the figure.
    const std::size_t rightLength = Utf8Length(right);
    // One position is held back for the space: with "Bread" and "12.50" room is 30, used is 10 and
    // gap is 26, 36 in all.
    const std::size_t room = rightLength < kTapeWidth ? kTapeWidth - rightLength - 1 : 0;
    const std::string cut = Utf8Prefix(left, room);
    const std::size_t used = Utf8Length(cut) + rightLength;
    const std::size_t gap = used < kTapeWidth ? kTapeWidth - used : 1;
    Line(cut + std::string(gap, ' ') + right);
}

void Tape::Centered(const std::string& text)
{
    std::size_t n = Utf8Length(text);
    Line(n < kTapeWidth ? std::string((kTapeWidth - n) / 2, ' ') + text : text);
}

void Tape::Rule(char c)
{
    Line(std::string(kTapeWidth, c));
}

std::vector<std::string> Tape::StopCapture()
{
    capturing = false;
    std::vector<std::string> out;
    // The swap also leaves capture empty.
    out.swap(capture);
    return out;
}

std::string Money(std::int64_t amount)
{
    std::string sign = amount < 0 ? "-" : "";
    // Negated as unsigned because the lowest int64 has no positive counterpart.
    std::uint64_t a =
        amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    std::string cents = std::to_string(a % 100);
    // For -5 the remainder "5" becomes "05", giving "-0.05".
    if (cents.size() < 2) cents = "0" + cents;
    return sign + std::to_string(a / 100) + "." + cents;
}

std::string Quantity(std::int64_t quantity, int decimals)
{
    if (decimals <= 0) return std::to_string(quantity);
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The remainder loses its leading zeros, so 1005 with 3 decimals gives "5", padded to "005"
    // for "1.005".
    std::string frac = std::to_string(quantity % scale);
    while (frac.size() < static_cast<std::size_t>(decimals)) frac = "0" + frac;
    return std::to_string(quantity / scale) + "." + frac;
}

std::string Rate(unsigned rate)
{
    std::string frac = std::to_string(rate % 100);
    if (frac.size() < 2) frac = "0" + frac;
    return std::to_string(rate / 100) + "." + frac + "%";
}

std::string GroupLetter(int group)
{
    static const char* const letters[] = {"А", "Б", "В", "Г", "Д", "Е"};
    // A group outside 0 to 5 prints as "?" instead of reading past the table.
    return group >= 0 && group < 6 ? letters[group] : "?";
}

} // namespace tavro_sim
