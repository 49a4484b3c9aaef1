/*
 * Turns bytes into lowercase hex text and back, the parser also taking upper case and spaces.
 */
#include "bytes.h"

namespace tavro_sim {

std::string Hex(const Bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(b.size() * 2);
    for (std::uint8_t c : b) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 0x0F]);
    }
    return s;
}

bool ParseHex(const std::string& text, Bytes& out)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    out.clear();
    std::string digits;
    for (char c : text)
        if (c != ' ') digits.push_back(c);
    // Spaces go before pairing, so "1 00 2" gives 10 02; an odd digit count fails with `out`
    // empty.
    if (digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = nibble(digits[i]), lo = nibble(digits[i + 1]);
        // Fails midway with the bytes parsed so far left in `out`.
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

} // namespace tavro_sim
