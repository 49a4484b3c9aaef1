// Fixed tables of the upper halves of Windows-1251 and code page 866 (the
// lower halves are ASCII in both), and the UTF-8 around them.
#include "TavroTextForms.h"

#include <cstddef>
#include <cstdint>

#include "TavroCodePages.h"
#include "TavroText.h"

namespace Tavro {

namespace {

static_assert(kTavroAnsiCodePage == 1251 && kTavroDeviceCodePage == 866,
              "the tables below are of Windows-1251 and code page 866");

// Windows-1251 bytes 0x80..0xFF. 0x98 has no character in 1251; it stands
// for U+0098, as the platform's conversion reads it, so that every byte
// has a form and comes back as itself.
constexpr char16_t kAnsiCharacters[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// Code page 866 bytes 0x80..0xFF.
constexpr char16_t kDeviceCharacters[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0, // F8
};

// Latin letters with marks (U+00C0..U+017F) have no 1251 form: they are sent
// as their base letter, as the ANSI conversion of Windows systems sends
// them, so an item named in a Latin script keeps its letters. '?' where
// there is no such letter.
constexpr char kLatinBaseLetters[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUY??"
                                     "aaaaaaaceeeeiiiidnooooo?ouuuuy?y"
                                     "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
                                     "GgGgHhHhIiIiIiIiIi??JjKk?LlLlLlL"
                                     "lLlNnNnNn???OoOoOoOoRrRrRrSsSsSs"
                                     "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";
constexpr char32_t kLatinFirst = 0x00C0;
static_assert(sizeof kLatinBaseLetters - 1 == 0x0180 - kLatinFirst,
              "one letter for each of U+00C0..U+017F");

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8OfTable(const std::string& text, const char16_t (&table)[128])
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{table[byte - 0x80]});
    }
    return out;
}

// The code point of the sequence at `at`, which moves past it; 0xFFFD for a
// malformed or overlong sequence, of which one byte is taken.
char32_t NextCodePoint(const std::string& text, std::size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    if (text.size() - at < static_cast<std::size_t>(extra)) return 0xFFFD;
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (next & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    at += static_cast<std::size_t>(extra);
    return c;
}

} // namespace

std::string DriverTextOfUtf8(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, at);
        char byte = '?';
        if (c < 0x80) {
            byte = static_cast<char>(c);
        } else {
            for (std::size_t i = 0; i < 128; ++i)
                if (kAnsiCharacters[i] == c) byte = static_cast<char>(0x80 + i);
            if (byte == '?' && c >= kLatinFirst && c < 0x0180)
                byte = kLatinBaseLetters[c - kLatinFirst];
        }
        out += byte;
    }
    return out;
}

std::string Utf8OfDriverText(const std::string& ansi)
{
    return Utf8OfTable(ansi, kAnsiCharacters);
}

std::string Utf8OfDeviceText(const std::string& oem)
{
    return Utf8OfTable(oem, kDeviceCharacters);
}

bool PrintsAsWritten(const std::string& utf8)
{
    if (utf8.empty()) return true;
    for (unsigned char c : utf8)
        if (c < 0x20 || c == 0x7F) return false;
    std::string device = DriverTextOfUtf8(utf8);
    if (!TavroText::ToDeviceText(device.c_str(), &device[0])) return false;
    return Utf8OfDeviceText(device) == utf8;
}

std::string PrintedText(const std::string& utf8, std::size_t limit)
{
    std::string device = DriverTextOfUtf8(utf8).c_str();
    if (!TavroText::ToDeviceText(device.c_str(), &device[0])) return std::string();
    if (device.size() > limit) device.resize(limit);
    return Utf8OfDeviceText(device);
}

} // namespace Tavro
