/*
 * Runs the stream operators against an in-memory stream and compares the exact bytes of scalars,
 * texts, dates and times. ExpectLayout writes a value, checks the bytes, then reads the expected
 * bytes through a second stream. Texts are stored as a four-byte character count, low byte first,
 * and then the characters without a terminator. Capped or truncated streams force short transfers,
 * where the tests look at the raised condition and often at whether the target kept its value. The
 * last tests cover the flag word.
 */
#include <Obrin/AnsiString.h>
#include <Obrin/DateTime.h>
#include <Obrin/Stream.h>
#include <Obrin/TimeOffset.h>
#include <Obrin/UnicodeString.h>

#include "exception_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace Obrin;

namespace {

typedef std::vector<unsigned char> Bytes;

// A stream over a byte vector. `capacity` caps the bytes it takes in all,
// to play a full disk; ResetFlag calls are counted to see that the flag
// operations go through the virtual slot.
class MemoryStream : public InputOutputStream {
public:
    // Stream is a virtual base, so the most derived class constructs it; without Stream(flags)
    // here, the flags handed to InputOutputStream would not be used for it.
    explicit MemoryStream(Bytes initial = Bytes(), unsigned long flags = 0)
        : Stream(flags), InputOutputStream(flags), data(std::move(initial))
    {}

    bool Reset() override
    {
        position = 0;
        return true;
    }
    bool Flush() override { return true; }
    void ResetFlag(unsigned long mask) override
    {
        ++resetFlagCalls;
        InputOutputStream::ResetFlag(mask);
    }
    bool SetPointer(unsigned long long to, SetPointerMethod method) override
    {
        // Going to data.size() is allowed and means the end. A refused call leaves position alone,
        // which keeps it in the range that Read depends on.
        if (method != spmBegin || to > data.size()) return false;
        position = static_cast<size_t>(to);
        return true;
    }
    unsigned long long GetPointer() const override { return position; }

    unsigned int Read(void* buffer, unsigned int count) override
    {
        ++reads;
        // position is at most data.size(), so the difference does not wrap. A request past the end
        // is cut short: asking for 4 bytes with 1 left gives 1.
        const size_t n = std::min<size_t>(count, data.size() - position);
        // At the end n is 0 and &data[position] would index past the last element, so the copy is
        // skipped.
        if (n) std::memcpy(buffer, &data[position], n);
        position += n;
        return static_cast<unsigned int>(n);
    }
    unsigned int Write(const void* buffer, unsigned int count) override
    {
        ++writes;
        // A capacity below the current size means no room, where the plain unsigned difference
        // would wrap to a huge value. With capacity 4 and a 4-byte count already stored, the next
        // write takes 0 bytes.
        const size_t room = capacity > data.size() ? capacity - data.size() : 0;
        const size_t n = std::min<size_t>(count, room);
        const unsigned char* b = static_cast<const unsigned char*>(buffer);
        // Writes go to the end and ignore position, which belongs to reading.
        data.insert(data.end(), b, b + n);
        return static_cast<unsigned int>(n);
    }

    Bytes data;
    size_t position = 0;
    size_t capacity = ~size_t(0);
    int reads = 0;
    int writes = 0;
    int resetFlagCalls = 0;
};

// Writes `value`, compares the bytes, then reads them back (one Read and
// one Write call each for a scalar).
template <class T>
void ExpectLayout(const T& value, const Bytes& expected, bool oneCall = true)
{
    MemoryStream out;
    out << value;
    EXPECT_EQ(expected, out.data);
    // Strings and dates pass false and are held to their bytes, not to the number of writes.
    if (oneCall) {
        EXPECT_EQ(1, out.writes);
    }
    // Reading starts from expected and not from out.data, so a mistake in writing cannot hide one
    // in reading.
    MemoryStream in(expected);
    T back{};
    in >> back;
    EXPECT_TRUE(back == value);
    EXPECT_EQ(expected.size(), in.position);
}

TEST(StreamLayout, Scalars)
{
    ExpectLayout<char>('A', {0x41});
    ExpectLayout<unsigned char>(0xFE, {0xFE});
    // The layout takes two bytes for wchar_t and, further down, four for long, low byte first, so
    // 0x0410 becomes 10 04.
    ExpectLayout<wchar_t>(L'\x0410', {0x10, 0x04});
    ExpectLayout<bool>(true, {0x01});
    ExpectLayout<bool>(false, {0x00});
    ExpectLayout<short>(-2, {0xFE, 0xFF});
    ExpectLayout<unsigned short>(0x1234, {0x34, 0x12});
    ExpectLayout<int>(-1, {0xFF, 0xFF, 0xFF, 0xFF});
    ExpectLayout<unsigned int>(0x01020304u, {0x04, 0x03, 0x02, 0x01});
    ExpectLayout<long>(-256, {0x00, 0xFF, 0xFF, 0xFF});
    ExpectLayout<unsigned long>(0x89ABCDEFul, {0xEF, 0xCD, 0xAB, 0x89});
    ExpectLayout<long long>(-2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    ExpectLayout<unsigned long long>(0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1});
    ExpectLayout<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
    ExpectLayout<double>(-2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0});
    // x87 extended: 64-bit mantissa with explicit integer bit, then sign and
    // exponent; exactly 10 bytes whatever sizeof(long double) is.
    ExpectLayout<long double>(1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F});
    // 2.5 is 1.25 * 2, so the mantissa starts with 0xA0 and the exponent is 0x3FFF + 1 = 0x4000;
    // the sign bit makes that 0xC000.
    ExpectLayout<long double>(-2.5L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0});
}

TEST(StreamLayout, AnyNonZeroByteReadsAsTrue)
{
    // The raw byte 0x02 is no proper bool value, so the operator has to turn it into true.
    MemoryStream in({0x02});
    bool b = false;
    in >> b;
    EXPECT_TRUE(b);
}

// A stream holding one byte fewer than the value: the read raises and the
// value stays.
template <class T>
void ExpectShortRead(const char* condition)
{
    // Where long double takes 12 or 16 bytes in memory, its stored form is still 10, so 9 bytes
    // are one too few; other sizes use sizeof(T) - 1.
    MemoryStream in(Bytes(sizeof(T) == 16 || sizeof(T) == 12 ? 9 : sizeof(T) - 1, 0xAB));
    T value = T(7);
    EXPECT_TRUE(FailsCheck([&] { in >> value; }, "InputStream::operator >>", condition, "CHECKC"));
    // The 0xAB bytes that did arrive must not show up in value.
    EXPECT_TRUE(value == T(7));
}

template <class T>
void ExpectShortWrite(const char* condition)
{
    MemoryStream out;
    out.capacity = 0;
    EXPECT_TRUE(FailsCheck([&] { out << T(7); }, "OutputStream::operator <<", condition, "CHECKC"));
}

TEST(StreamLayout, ShortTransfersRaise)
{
    {
        MemoryStream empty;
        char c = 'x';
        EXPECT_CHECKC("InputStream::operator >>", "Read(&c, sizeof(c))==sizeof(c)", empty >> c);
        EXPECT_EQ('x', c);
        unsigned char u = 1;
        EXPECT_CHECKC("InputStream::operator >>", "Read(&c, sizeof(c))==sizeof(c)", empty >> u);
        bool b = true;
        EXPECT_CHECKC("InputStream::operator >>", "Read(&b, sizeof(b))==sizeof(b)", empty >> b);
        EXPECT_TRUE(b);
    }
    // The expected texts contain the names used inside the operators, such as c, i, l, f and d, so
    // renaming one there changes the text compared here.
    ExpectShortRead<wchar_t>("Read(&c, sizeof(c))==sizeof(c)");
    ExpectShortRead<short>("Read(&i, sizeof(i))==sizeof(i)");
    ExpectShortRead<unsigned short>("Read(&i, sizeof(i))==sizeof(i)");
    ExpectShortRead<int>("Read(&i, sizeof(i))==sizeof(i)");
    ExpectShortRead<unsigned int>("Read(&i, sizeof(i))==sizeof(i)");
    ExpectShortRead<long>("Read(&l, sizeof(l))==sizeof(l)");
    ExpectShortRead<unsigned long>("Read(&l, sizeof(l))==sizeof(l)");
    ExpectShortRead<long long>("Read(&l, sizeof(l))==sizeof(l)");
    ExpectShortRead<unsigned long long>("Read(&l, sizeof(l))==sizeof(l)");
    ExpectShortRead<float>("Read(&f, sizeof(f))==sizeof(f)");
    ExpectShortRead<double>("Read(&d, sizeof(d))==sizeof(d)");
    ExpectShortRead<long double>("Read(&d, sizeof(d))==sizeof(d)");

    ExpectShortWrite<char>("Write(&c, sizeof(c))==sizeof(c)");
    ExpectShortWrite<unsigned char>("Write(&c, sizeof(c))==sizeof(c)");
    ExpectShortWrite<wchar_t>("Write(&c, sizeof(c))==sizeof(c)");
    ExpectShortWrite<bool>("Write(&b, sizeof(b))==sizeof(b)");
    ExpectShortWrite<short>("Write(&i, sizeof(i))==sizeof(i)");
    ExpectShortWrite<unsigned short>("Write(&i, sizeof(i))==sizeof(i)");
    ExpectShortWrite<int>("Write(&i, sizeof(i))==sizeof(i)");
    ExpectShortWrite<unsigned int>("Write(&i, sizeof(i))==sizeof(i)");
    ExpectShortWrite<long>("Write(&l, sizeof(l))==sizeof(l)");
    ExpectShortWrite<unsigned long>("Write(&l, sizeof(l))==sizeof(l)");
    ExpectShortWrite<long long>("Write(&l, sizeof(l))==sizeof(l)");
    ExpectShortWrite<unsigned long long>("Write(&l, sizeof(l))==sizeof(l)");
    ExpectShortWrite<float>("Write(&f, sizeof(f))==sizeof(f)");
    ExpectShortWrite<double>("Write(&d, sizeof(d))==sizeof(d)");
    ExpectShortWrite<long double>("Write(&d, sizeof(d))==sizeof(d)");
}

TEST(StreamLayout, CTexts)
{
    MemoryStream out;
    out << "abc";
    EXPECT_EQ(Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), out.data);
    out.data.clear();
    // The count is in characters, not bytes: 1 announces two bytes here.
    out << L"A";
    EXPECT_EQ(Bytes({1, 0, 0, 0, 0x41, 0x00}), out.data);

    MemoryStream in({3, 0, 0, 0, 'a', 'b', 'c', 1, 0, 0, 0, 0x41, 0x00});
    char text[8];
    std::memset(text, 'z', sizeof(text));
    in >> text;
    EXPECT_STREQ("abc", text);
    wchar_t wide[4] = {L'z', L'z', L'z', L'z'};
    in >> wide;
    EXPECT_EQ(L'A', wide[0]);
    EXPECT_EQ(L'\0', wide[1]);

    const char* nullText = nullptr;
    char* nullBuffer = nullptr;
    const wchar_t* nullWide = nullptr;
    wchar_t* nullWideBuffer = nullptr;
    EXPECT_CHECKC("OutputStream::operator <<", "str", out << nullText);
    // in is used up by now, so the text str also shows that the pointer is tested before the count
    // is read.
    EXPECT_CHECKC("InputStream::operator >>", "str", in >> nullBuffer);
    EXPECT_CHECKC("OutputStream::operator <<", "str", out << nullWide);
    EXPECT_CHECKC("InputStream::operator >>", "str", in >> nullWideBuffer);
}

TEST(StreamLayout, CTextFailures)
{
    char text[8] = "zzzzzzz";
    MemoryStream shortText({5, 0, 0, 0, 'a', 'b'});
    EXPECT_CHECKC("InputStream::operator >>", "Read(str, count)==count", shortText >> text);
    EXPECT_EQ('a', text[0]); // the part that arrived stays, unterminated
    std::strcpy(text, "zzzzzzz");
    // With the error flag set from the start the count is still read, hence position 4 below, and
    // nothing is raised.
    MemoryStream failing({3, 0, 0, 0, 'a', 'b', 'c'}, Stream::sfError);
    failing >> text;
    EXPECT_STREQ("zzzzzzz", text); // the characters are not read on a failed stream
    EXPECT_EQ(4u, failing.position);

    // A wide count whose byte size cannot be transferred fails before any
    // character reaches the buffer.
    wchar_t wide[2] = {L'z', L'z'};
    // 0xFFFFFFFF characters would be 0x1FFFFFFFE bytes, more than the unsigned int count of Read
    // can carry; cut to 32 bits, the request would still copy the 'A' that is there.
    MemoryStream huge({0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00});
    EXPECT_CHECKC("InputStream::operator >>", "Read(str, count*sizeof(*str))==count*sizeof(*str)",
                  huge >> wide);
    EXPECT_EQ(L'z', wide[0]);

    MemoryStream fullDisk;
    // Four bytes are enough for the count, so the failure falls on the characters.
    fullDisk.capacity = 4;
    EXPECT_CHECKC("OutputStream::operator <<", "Write(str, count)==count", fullDisk << "abc");
}

TEST(StreamLayout, AnsiStrings)
{
    ExpectLayout(AnsiString("AB"), {2, 0, 0, 0, 0x41, 0x42}, false);
    ExpectLayout(AnsiString(), {0, 0, 0, 0}, false);
    ExpectLayout(AnsiString("\xC8\xD2\xCE\xC3\xCE"), {5, 0, 0, 0, 0xC8, 0xD2, 0xCE, 0xC3, 0xCE},
                 false);

    // A zero byte ends the string that is read.
    MemoryStream withZero({3, 0, 0, 0, 'A', 0, 'B'});
    AnsiString s("old");
    withZero >> s;
    EXPECT_TRUE(s == "A");

    MemoryStream shortText({3, 0, 0, 0, 'A', 'B'});
    AnsiString kept("old");
    EXPECT_CHECKC("operator >>", "is.Read(str, count*sizeof(*str))==count*sizeof(*str)",
                  shortText >> kept);
    // Unlike the char array in the test above, a string target keeps its old text when the read
    // falls short.
    EXPECT_TRUE(kept == "old");

    // Counts no buffer could hold (up to all ones, where count + 1 wraps)
    // fail cleanly on the bytes that are not there.
    for (const Bytes& count :
         {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{0xFF, 0xFF, 0xFF, 0x7F}, Bytes{0, 0, 0, 0x40}}) {
        Bytes bytes(count);
        bytes.push_back('A');
        MemoryStream huge(bytes);
        EXPECT_CHECKC("operator >>", "is.Read(str, count*sizeof(*str))==count*sizeof(*str)",
                      huge >> kept);
        EXPECT_TRUE(kept == "old");
    }

    // Long texts come in pieces; they must arrive whole and in order.
    std::string longText(70000, 'x');
    // The marker letters depend on their position, one at every 997th place, so that lost or
    // swapped pieces show in the comparison.
    for (size_t i = 0; i < longText.size(); i += 997) longText[i] = static_cast<char>('a' + i % 26);
    MemoryStream longStream;
    longStream << AnsiString(longText.c_str());
    ASSERT_EQ(70004u, longStream.data.size());
    AnsiString longBack;
    longStream >> longBack;
    EXPECT_EQ(longText, std::string(longBack.CharPointer(), longBack.Length()));
    MemoryStream longShort(Bytes(longStream.data.begin(), longStream.data.end() - 1));
    EXPECT_CHECKC("operator >>", "is.Read(str, count*sizeof(*str))==count*sizeof(*str)",
                  longShort >> kept);
    EXPECT_TRUE(kept == "old");

    MemoryStream fullDisk;
    fullDisk.capacity = 4;
    EXPECT_CHECKC("operator <<",
                  "os.Write(string.CharPointer(), count*sizeof(char_t))== count*sizeof(char_t)",
                  fullDisk << AnsiString("AB"));
}

TEST(StreamLayout, UnicodeStrings)
{
    UnicodeString a;
    a = L"A";
    MemoryStream out;
    out << a;
    EXPECT_EQ(Bytes({1, 0, 0, 0, 0x41, 0x00}), out.data);

    UnicodeString word;
    word = L"\x0418\x0422";
    MemoryStream roundTrip;
    roundTrip << word;
    EXPECT_EQ(Bytes({2, 0, 0, 0, 0x18, 0x04, 0x22, 0x04}), roundTrip.data);
    UnicodeString back;
    roundTrip >> back;
    EXPECT_EQ(2u, back.Length());
    EXPECT_EQ(L'\x0418', back[0]);
    EXPECT_EQ(L'\x0422', back[1]);

    MemoryStream empty({0, 0, 0, 0});
    empty >> back;
    EXPECT_TRUE(back.IsEmpty());

    // Fewer bytes than announced: the whole characters that arrived.
    MemoryStream shortText({0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00, 0x42});
    // The count announces far more than the 3 bytes that follow. 0x41 0x00 is one whole character,
    // the lone 0x42 is half of one and is dropped, and unlike with AnsiString nothing is raised.
    shortText >> back;
    EXPECT_EQ(1u, back.Length());
    EXPECT_EQ(L'A', back[0]);
}

TEST(StreamLayout, DatesAndTimes)
{
    // Day and month take one byte each and the year two: 2024 is 0x07E8, stored as E8 07.
    ExpectLayout(Date(5, mMarch, 2024), {0x05, 0x03, 0xE8, 0x07}, false);
    ExpectLayout(Date(), {0x01, 0x01, 0x00, 0x00}, false);
    ExpectLayout(Date(1, mJanuary, 1970), {0x00, 0x01, 0xB2, 0x07}, false);
    ExpectLayout(Time(10, 20, 30, 456), {0x0A, 0x14, 0x1E, 0xC8, 0x01}, false);
    ExpectLayout(DateTime(Date(5, mMarch, 2024), Time(10, 20, 30, 456)),
                 {0x05, 0x03, 0xE8, 0x07, 0x0A, 0x14, 0x1E, 0xC8, 0x01}, false);
    ExpectLayout(TimeOffset(0x11223344, 0x55667788),
                 {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}, false);

    // Reading applies SetDate and SetTime: the check and the normalisation.
    MemoryStream april31({0x1F, 0x04, 0xE8, 0x07});
    Date d;
    april31 >> d;
    EXPECT_TRUE(d == Date(1, mMay, 2024));
    // Year 0 passes the check together with 1 January alone; the day here is 2, so SetDate raises
    // and kept stays.
    MemoryStream badNull({0x02, 0x01, 0x00, 0x00});
    Date kept(5, mMarch, 2024);
    EXPECT_CHECKC("Date::SetDate", "y>=1970||(!y&&d==1&&m==mJanuary)", badNull >> kept);
    EXPECT_TRUE(kept == Date(5, mMarch, 2024));
    // 70 seconds carry into the minute: 10:00:70 becomes 10:01:10.
    MemoryStream seventySeconds({10, 0, 70, 0, 0});
    Time t;
    seventySeconds >> t;
    EXPECT_TRUE(t == Time(10, 1, 10, 0));

    // The date is complete and the time stops after the hour. The date half of dt must not change
    // either, so both parts have to be read before dt is altered.
    MemoryStream truncated({0x05, 0x03, 0xE8, 0x07, 0x0A});
    DateTime dt(Date(1, mMay, 2024), Time(1, 2, 3, 4));
    EXPECT_CHECKC("InputStream::operator >>", "Read(&c, sizeof(c))==sizeof(c)", truncated >> dt);
    EXPECT_TRUE(dt == DateTime(Date(1, mMay, 2024), Time(1, 2, 3, 4)));
}

TEST(StreamFlags, Tests)
{
    MemoryStream s(Bytes(), Stream::sfError);
    // The results below give sfEmpty 1, sfDirty 2 and sfError 4, so 5 asks for sfEmpty and
    // sfError. With sfError alone set, part of the mask matches but not all of it.
    EXPECT_FALSE(s.IsFlagSet(5));
    EXPECT_TRUE(s.IsAnyFlagSet(5));
    EXPECT_TRUE(s.Failed());
    EXPECT_FALSE(s.Succeeded());
    s.SetFlag(Stream::sfEmpty | Stream::sfDirty);
    EXPECT_EQ(7u, s.GetFlags());
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsDirty());
    s.ResetErrorFlag();
    EXPECT_EQ(3u, s.GetFlags());
    // ResetErrorFlag has to go through the virtual ResetFlag; clearing the bit directly would
    // leave 0 here.
    EXPECT_EQ(1, s.resetFlagCalls);
    EXPECT_TRUE(s.Succeeded());
    s.ResetFlag(Stream::sfEmpty);
    EXPECT_EQ(2u, s.GetFlags());
    EXPECT_FALSE(s.IsEmpty());

    // One flag word serves both sides.
    InputStream& in = s;
    OutputStream& out = s;
    in.SetFlag(Stream::sfError);
    EXPECT_TRUE(out.Failed());
}

TEST(StreamFlags, OperatorsLeaveTheFlagsAlone)
{
    MemoryStream s;
    s.capacity = 0;
    // A short transfer is reported by the exception and does not set sfError as well.
    EXPECT_CHECKC("OutputStream::operator <<", "Write(&i, sizeof(i))==sizeof(i)", s << 5);
    unsigned int n = 0;
    EXPECT_CHECKC("InputStream::operator >>", "Read(&i, sizeof(i))==sizeof(i)", s >> n);
    EXPECT_EQ(0u, s.GetFlags());
}

} // namespace
