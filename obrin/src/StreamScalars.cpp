// The built-in types on a stream: one Read or Write of the value's size,
// little-endian as the processor keeps them (every target is x86).

#include <Obrin/Exception.h>
#include <Obrin/Stream.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <cwchar>

namespace Obrin {

// Values go out with the sizes the compiler gives them, so a target with a 4-byte wchar_t or an
// 8-byte long would write and expect different data; the build stops there instead.
static_assert(sizeof(wchar_t) == 2 && sizeof(short) == 2 && sizeof(int) == 4 && sizeof(long) == 4 &&
                  sizeof(long long) == 8 && sizeof(float) == 4 && sizeof(double) == 8,
              "the stream layout assumes the Windows data model");
// The 10-byte copies of long double below hold the whole value because the x87 format packs its
// 64-bit mantissa, exponent and sign into 80 bits.
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format");

namespace {

// The function texts handed to the checks. The overloads of one direction share one text, so it
// does not tell which type was being transferred.
const char ReadFunction[] = "InputStream::operator >>";
const char WriteFunction[] = "OutputStream::operator <<";

// The x87 extended format takes the first 10 bytes of a long double; the
// rest (2 or 6 bytes of padding on i686 and x86_64) is not written.
constexpr unsigned int ExtendedSize = 10;

} // namespace

// Each reader reads into a temporary so that a short read leaves the
// caller's value unchanged. The Condition texts name the variable as the
// published layout does.

InputStream& InputStream::operator>>(char& value)
{
    // The data carries no type tag, so values must be read in the order and with the types they
    // were written. An int 0x00010002 read as two shorts gives 2, then 1.
    char c;
    OBRIN_CHECKC(ReadFunction, Read(&c, sizeof(c))==sizeof(c));
    value = c;
    return *this;
}

InputStream& InputStream::operator>>(unsigned char& value)
{
    unsigned char c;
    OBRIN_CHECKC(ReadFunction, Read(&c, sizeof(c))==sizeof(c));
    value = c;
    return *this;
}

InputStream& InputStream::operator>>(wchar_t& value)
{
    wchar_t c;
    OBRIN_CHECKC(ReadFunction, Read(&c, sizeof(c))==sizeof(c));
    value = c;
    return *this;
}

InputStream& InputStream::operator>>(bool& value)
{
    // Read as a byte: any non-zero byte is true (a bool holding another
    // pattern than 0 or 1 would be undefined).
    unsigned char b;
    OBRIN_CHECKC(ReadFunction, Read(&b, sizeof(b))==sizeof(b));
    value = b != 0;
    return *this;
}

InputStream& InputStream::operator>>(short& value)
{
    short i;
    OBRIN_CHECKC(ReadFunction, Read(&i, sizeof(i))==sizeof(i));
    value = i;
    return *this;
}

InputStream& InputStream::operator>>(unsigned short& value)
{
    unsigned short i;
    OBRIN_CHECKC(ReadFunction, Read(&i, sizeof(i))==sizeof(i));
    value = i;
    return *this;
}

InputStream& InputStream::operator>>(int& value)
{
    int i;
    OBRIN_CHECKC(ReadFunction, Read(&i, sizeof(i))==sizeof(i));
    value = i;
    return *this;
}

InputStream& InputStream::operator>>(unsigned int& value)
{
    unsigned int i;
    OBRIN_CHECKC(ReadFunction, Read(&i, sizeof(i))==sizeof(i));
    value = i;
    return *this;
}

InputStream& InputStream::operator>>(long& value)
{
    // long has 4 bytes on these targets and so the same layout as int; long long is the 8-byte
    // form.
    long l;
    OBRIN_CHECKC(ReadFunction, Read(&l, sizeof(l))==sizeof(l));
    value = l;
    return *this;
}

InputStream& InputStream::operator>>(unsigned long& value)
{
    unsigned long l;
    OBRIN_CHECKC(ReadFunction, Read(&l, sizeof(l))==sizeof(l));
    value = l;
    return *this;
}

InputStream& InputStream::operator>>(long long& value)
{
    long long l;
    OBRIN_CHECKC(ReadFunction, Read(&l, sizeof(l))==sizeof(l));
    value = l;
    return *this;
}

InputStream& InputStream::operator>>(unsigned long long& value)
{
    unsigned long long l;
    OBRIN_CHECKC(ReadFunction, Read(&l, sizeof(l))==sizeof(l));
    value = l;
    return *this;
}

InputStream& InputStream::operator>>(float& value)
{
    float f;
    OBRIN_CHECKC(ReadFunction, Read(&f, sizeof(f))==sizeof(f));
    value = f;
    return *this;
}

InputStream& InputStream::operator>>(double& value)
{
    double d;
    OBRIN_CHECKC(ReadFunction, Read(&d, sizeof(d))==sizeof(d));
    value = d;
    return *this;
}

InputStream& InputStream::operator>>(long double& value)
{
    unsigned char bytes[ExtendedSize];
    // The condition text keeps the form of the other readers, but the transfer is 10 bytes, not
    // the 12 or 16 of sizeof(long double).
    OBRIN_CHECKC_TEXT(ReadFunction, Read(bytes, ExtendedSize) == ExtendedSize, "Read(&d, sizeof(d))==sizeof(d)");
    // memcpy fills only the first 10 bytes, so d is initialized before it is partly overwritten.
    long double d = 0;
    std::memcpy(&d, bytes, ExtendedSize);
    value = d;
    return *this;
}

// Reads a counted text: a 4-byte character count, then the characters. The terminating zero is not
// in the stream and is added here, so the caller's buffer must have room for count + 1 characters.
// The bytes 03 00 00 00 61 62 63 give "abc".
InputStream& InputStream::operator>>(char* str)
{
    OBRIN_CHECKC(ReadFunction, str);
    unsigned long count = 0;
    *this >> count;
    // After a failed count read str is left untouched; not even the terminating zero is written.
    if (Succeeded()) {
        OBRIN_CHECKC(ReadFunction, Read(str, count)==count);
        str[count] = 0;
    }
    return *this;
}

// The wide form of the counted text. The count is in characters of 2 bytes, and the buffer must
// hold count + 1 of them.
InputStream& InputStream::operator>>(wchar_t* str)
{
    OBRIN_CHECKC(ReadFunction, str);
    unsigned long count = 0;
    *this >> count;
    if (Succeeded()) {
        // A count whose byte size does not fit one transfer cannot be read.
        OBRIN_CHECKC_TEXT(ReadFunction, count <= UINT_MAX / sizeof(*str),
                          "Read(str, count*sizeof(*str))==count*sizeof(*str)");
        // The limit checked above is 2 147 483 647 characters, so this product fits in 32 bits.
        OBRIN_CHECKC(ReadFunction, Read(str, count*sizeof(*str))==count*sizeof(*str));
        str[count] = 0;
    }
    return *this;
}

// The writers take the value by copy and send its bytes in a single Write; a smaller returned
// count fails the check.
OutputStream& OutputStream::operator<<(char c)
{
    OBRIN_CHECKC(WriteFunction, Write(&c, sizeof(c))==sizeof(c));
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned char c)
{
    OBRIN_CHECKC(WriteFunction, Write(&c, sizeof(c))==sizeof(c));
    return *this;
}

OutputStream& OutputStream::operator<<(wchar_t c)
{
    OBRIN_CHECKC(WriteFunction, Write(&c, sizeof(c))==sizeof(c));
    return *this;
}

OutputStream& OutputStream::operator<<(bool value)
{
    // Converting to a byte of 0 or 1 keeps the layout independent of how the compiler stores a
    // bool.
    const unsigned char b = value ? 1 : 0;
    OBRIN_CHECKC(WriteFunction, Write(&b, sizeof(b))==sizeof(b));
    return *this;
}

OutputStream& OutputStream::operator<<(short i)
{
    OBRIN_CHECKC(WriteFunction, Write(&i, sizeof(i))==sizeof(i));
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned short i)
{
    OBRIN_CHECKC(WriteFunction, Write(&i, sizeof(i))==sizeof(i));
    return *this;
}

OutputStream& OutputStream::operator<<(int i)
{
    OBRIN_CHECKC(WriteFunction, Write(&i, sizeof(i))==sizeof(i));
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned int i)
{
    OBRIN_CHECKC(WriteFunction, Write(&i, sizeof(i))==sizeof(i));
    return *this;
}

OutputStream& OutputStream::operator<<(long l)
{
    OBRIN_CHECKC(WriteFunction, Write(&l, sizeof(l))==sizeof(l));
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned long l)
{
    OBRIN_CHECKC(WriteFunction, Write(&l, sizeof(l))==sizeof(l));
    return *this;
}

OutputStream& OutputStream::operator<<(long long l)
{
    OBRIN_CHECKC(WriteFunction, Write(&l, sizeof(l))==sizeof(l));
    return *this;
}

OutputStream& OutputStream::operator<<(unsigned long long l)
{
    OBRIN_CHECKC(WriteFunction, Write(&l, sizeof(l))==sizeof(l));
    return *this;
}

OutputStream& OutputStream::operator<<(float f)
{
    OBRIN_CHECKC(WriteFunction, Write(&f, sizeof(f))==sizeof(f));
    return *this;
}

OutputStream& OutputStream::operator<<(double d)
{
    OBRIN_CHECKC(WriteFunction, Write(&d, sizeof(d))==sizeof(d));
    return *this;
}

OutputStream& OutputStream::operator<<(long double d)
{
    unsigned char bytes[ExtendedSize];
    // Copying just the value bytes keeps the indeterminate padding out of the stream.
    std::memcpy(bytes, &d, ExtendedSize);
    OBRIN_CHECKC_TEXT(WriteFunction, Write(bytes, ExtendedSize) == ExtendedSize, "Write(&d, sizeof(d))==sizeof(d)");
    return *this;
}

// Writes what operator>>(char*) reads: the length in 4 bytes, then the characters without their
// terminating zero. An empty text is a count of 0 followed by a Write of no bytes. The AnsiString
// operators use the same layout.
OutputStream& OutputStream::operator<<(const char* str)
{
    OBRIN_CHECKC(WriteFunction, str);
    const unsigned long count = static_cast<unsigned long>(std::strlen(str));
    *this << count;
    OBRIN_CHECKC(WriteFunction, Write(str, count)==count);
    return *this;
}

// As for char, with the count in characters and not bytes: L"ab" goes out as a count of 2 followed
// by 4 bytes.
OutputStream& OutputStream::operator<<(const wchar_t* str)
{
    OBRIN_CHECKC(WriteFunction, str);
    const unsigned long count = static_cast<unsigned long>(std::wcslen(str));
    *this << count;
    OBRIN_CHECKC(WriteFunction, Write(str, count*sizeof(*str))==count*sizeof(*str));
    return *this;
}

} // namespace Obrin
