/*
 * Converts between code page 866 bytes and UTF-8 text, with one table serving both directions.
 * OemToUtf8 looks up each high byte by index and encodes the result with PutUtf8; Utf8ToOem
 * decodes with NextUtf8 and searches the table for the character. The round trip is not exact: a
 * newline byte is shown as a middle dot and comes back as the dot's byte.
 */
#include "oem866.h"

namespace tavro_sim {

namespace {

// Code page 866, bytes 0x80 to 0xFF, as Unicode code points.
const char32_t kUpperHalf[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// Three bytes are the most it writes, enough for code points up to 0xFFFF and so for the whole
// table. U+0416 gives D0 96, U+2116 gives E2 84 96.
void PutUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Next code point of UTF-8 text; a broken sequence gives U+FFFD and moves on
// by one byte.
char32_t NextUtf8(const std::string& s, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    int extra;
    char32_t cp;
    if (c < 0x80) {
        extra = 0, cp = c;
    } else if ((c >> 5) == 6) {
        extra = 1, cp = c & 0x1F;
    } else if ((c >> 4) == 14) {
        extra = 2, cp = c & 0x0F;
    } else if ((c >> 3) == 30) {
        extra = 3, cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        // The length test comes first, so a sequence cut off by the end of the text is not read
        // past it. Stepping one byte lets the next call find a good character again; a lone E2 84
        // gives two U+FFFD.
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

} // namespace

std::string OemToUtf8(const Bytes& oem)
{
    std::string out;
    for (std::uint8_t b : oem) {
        if (b < 0x80) {
            // Control bytes would garble a terminal; show them as a middle dot.
            PutUtf8(out, b < 0x20 || b == 0x7F ? char32_t(0x00B7) : char32_t(b));
        } else {
            PutUtf8(out, kUpperHalf[b - 0x80]);
        }
    }
    return out;
}

Bytes Utf8ToOem(const std::string& text)
{
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = NextUtf8(text, i);
        if (cp < 0x80) {
            out.push_back(static_cast<std::uint8_t>(cp));
            continue;
        }
        // Stays '?' when the search finds nothing, which also covers the U+FFFD of broken input.
        std::uint8_t mapped = '?';
        for (int k = 0; k < 128; ++k)
            if (kUpperHalf[k] == cp) {
                mapped = static_cast<std::uint8_t>(0x80 + k);
                break;
            }
        out.push_back(mapped);
    }
    return out;
}

std::size_t Utf8Length(const std::string& text)
{
    std::size_t n = 0;
    // Counts the bytes that are not continuation bytes, so a two-byte Cyrillic letter adds 1.
    // Broken text is not detected.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace tavro_sim
