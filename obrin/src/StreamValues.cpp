// The library's own values on a stream.

#include <Obrin/AnsiString.h>
#include <Obrin/Date.h>
#include <Obrin/DateTime.h>
#include <Obrin/Exception.h>
#include <Obrin/Stream.h>
#include <Obrin/Time.h>
#include <Obrin/TimeOffset.h>
#include <Obrin/UnicodeString.h>

#include <string>

namespace Obrin {

namespace {

// A text count comes from the stream and is not bounded by the format; the
// characters are read in pieces of at most this many bytes, so memory grows
// only with the bytes that really arrive and a corrupt count of up to
// 4 294 967 295 fails on the first short piece instead of allocating it.
constexpr unsigned int PieceSize = 64 * 1024;

// Reads up to `total` bytes appended to `out`; false on the first short piece.
bool ReadPieces(InputStream& is, unsigned long long total, std::string& out)
{
    while (total > 0) {
        const unsigned int want = total < PieceSize ? static_cast<unsigned int>(total) : PieceSize;
        const std::string::size_type at = out.size();
        out.resize(at + want);
        const unsigned int got = is.Read(&out[at], want);
        out.resize(at + (got < want ? got : want));
        if (got != want) return false;
        total -= want;
    }
    return true;
}

} // namespace

InputStream& operator>>(InputStream& is, AnsiString& string)
{
    unsigned long count = 0;
    is >> count;
    if (count == 0) {
        string.Clear();
        return is;
    }
    std::string str;
    OBRIN_CHECKC_TEXT("operator >>", ReadPieces(is, count, str),
                      "is.Read(str, count*sizeof(*str))==count*sizeof(*str)");
    // Assigned as a C text: the string ends at the first zero byte.
    string = str.c_str();
    return is;
}

OutputStream& operator<<(OutputStream& os, const AnsiString& string)
{
    typedef char char_t;
    const unsigned long count = string.Length();
    os << count;
    if (count != 0)
        OBRIN_CHECKC("operator <<", os.Write(string.CharPointer(), count*sizeof(char_t))== count*sizeof(char_t));
    return os;
}

InputStream& operator>>(InputStream& is, UnicodeString& string)
{
    unsigned long count = 0;
    is >> count;
    if (count == 0) {
        string.Clear();
        return is;
    }
    // The number of bytes that arrive is not checked: a short text keeps the
    // whole characters that were delivered.
    std::string bytes;
    ReadPieces(is, static_cast<unsigned long long>(count) * sizeof(wchar_t), bytes);
    std::wstring str(bytes.size() / sizeof(wchar_t), L'\0');
    if (!str.empty()) bytes.copy(reinterpret_cast<char*>(&str[0]), str.size() * sizeof(wchar_t));
    string = str.c_str();
    return is;
}

OutputStream& operator<<(OutputStream& os, const UnicodeString& string)
{
    const unsigned long count = string.Length();
    os << count;
    if (count != 0)
        os.Write(string.CharPointer(), static_cast<unsigned int>(count * sizeof(wchar_t)));
    return os;
}

InputStream& operator>>(InputStream& is, Date& date)
{
    unsigned char day = 0;
    unsigned char month = 0;
    unsigned short year = 0;
    is >> day >> month >> year;
    date.SetDate(day, static_cast<Month>(month), year);
    return is;
}

OutputStream& operator<<(OutputStream& os, const Date& date)
{
    return os << date.GetDay() << static_cast<unsigned char>(date.GetMonth()) << date.GetYear();
}

InputStream& operator>>(InputStream& is, Time& time)
{
    unsigned char hour = 0;
    unsigned char minute = 0;
    unsigned char second = 0;
    unsigned short millisecond = 0;
    is >> hour >> minute >> second >> millisecond;
    time.SetTime(hour, minute, second, millisecond);
    return is;
}

OutputStream& operator<<(OutputStream& os, const Time& time)
{
    return os << time.GetHour() << time.GetMinute() << time.GetSecond() << time.GetMillisecond();
}

InputStream& operator>>(InputStream& is, DateTime& dateTime)
{
    Date date;
    Time time;
    is >> date >> time;
    dateTime.SetDateTime(date, time);
    return is;
}

OutputStream& operator<<(OutputStream& os, const DateTime& dateTime)
{
    return os << dateTime.GetDate() << dateTime.GetTime();
}

InputStream& operator>>(InputStream& is, TimeOffset& offset)
{
    long long value = 0;
    is >> value;
    offset = value;
    return is;
}

OutputStream& operator<<(OutputStream& os, const TimeOffset& offset)
{
    return os << offset.GetValue();
}

} // namespace Obrin
