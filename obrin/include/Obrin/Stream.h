#pragma once
// The abstract byte streams of Obrin and the byte layout of every value on
// them. Obrin has no concrete stream; Velk's file streams implement the
// pure operations. The layouts are the on-disk format of whatever a caller
// serialises, so they are fixed byte for byte: little-endian, two's
// complement, IEEE 754, long double as the 10 bytes of the x87 extended
// format, texts as a 4-byte count followed by the characters.
//
// Every scalar moves with exactly one Read or Write call of its size; a
// short transfer raises Obrin::Exception ("CHECKC") and leaves the value
// being read unchanged. The operators never touch the flag word.

#include <Obrin/Export.h>

namespace Obrin {

class AnsiString;
class UnicodeString;
class Date;
class Time;
class DateTime;
class TimeOffset;

// Positioning methods; the concrete streams give them their meaning
// (Velk's file streams: from the start, from the end, forward and backward
// from the current position).
enum SetPointerMethod { spmBegin = 0, spmEnd = 1, spmForward = 2, spmBackward = 3 };

class OBRIN_API Stream {
public:
    enum Flag : unsigned long {
        sfEmpty = 1, // at the end of the data
        sfDirty = 2, // unwritten changes
        sfError = 4  // a failure was recorded
    };

    explicit Stream(unsigned long flags = 0) noexcept : flags(flags) {}
    virtual ~Stream();

    // Virtual slots in this order: destructor, Reset, Flush, SetFlag,
    // ResetFlag, SetPointer, GetPointer.
    virtual bool Reset() = 0;
    virtual bool Flush() = 0;
    virtual void SetFlag(unsigned long mask);
    virtual void ResetFlag(unsigned long mask);
    virtual bool SetPointer(unsigned long long position, SetPointerMethod method) = 0;
    virtual unsigned long long GetPointer() const = 0;

    unsigned long GetFlags() const noexcept { return flags; }
    bool IsFlagSet(unsigned long mask) const noexcept { return (flags & mask) == mask; }
    bool IsAnyFlagSet(unsigned long mask) const noexcept { return (flags & mask) != 0; }
    bool IsEmpty() const noexcept { return IsFlagSet(sfEmpty); }
    bool IsDirty() const noexcept { return IsFlagSet(sfDirty); }
    bool Failed() const noexcept { return IsFlagSet(sfError); }
    bool Succeeded() const noexcept { return !Failed(); }
    void ResetErrorFlag() { ResetFlag(sfError); }

protected:
    unsigned long flags; // 32 bits on every Windows target
};

class OBRIN_API InputStream : public virtual Stream {
public:
    explicit InputStream(unsigned long flags = 0) noexcept : Stream(flags) {}
    virtual ~InputStream();

    // Bytes actually read (fewer at the end of the data or on failure).
    virtual unsigned int Read(void* buffer, unsigned int count) = 0;

    InputStream& operator>>(char& c);
    InputStream& operator>>(unsigned char& c);
    InputStream& operator>>(wchar_t& c);
    InputStream& operator>>(bool& b);
    InputStream& operator>>(short& i);
    InputStream& operator>>(unsigned short& i);
    InputStream& operator>>(int& i);
    InputStream& operator>>(unsigned int& i);
    InputStream& operator>>(long& l);
    InputStream& operator>>(unsigned long& l);
    InputStream& operator>>(long long& l);
    InputStream& operator>>(unsigned long long& l);
    InputStream& operator>>(float& f);
    InputStream& operator>>(double& d);
    InputStream& operator>>(long double& d);
    // The caller's buffer must hold the announced count + 1 characters.
    InputStream& operator>>(char* str);
    InputStream& operator>>(wchar_t* str);
};

class OBRIN_API OutputStream : public virtual Stream {
public:
    explicit OutputStream(unsigned long flags = 0) noexcept : Stream(flags) {}
    virtual ~OutputStream();

    // Bytes actually written.
    virtual unsigned int Write(const void* buffer, unsigned int count) = 0;

    OutputStream& operator<<(char c);
    OutputStream& operator<<(unsigned char c);
    OutputStream& operator<<(wchar_t c);
    OutputStream& operator<<(bool b);
    OutputStream& operator<<(short i);
    OutputStream& operator<<(unsigned short i);
    OutputStream& operator<<(int i);
    OutputStream& operator<<(unsigned int i);
    OutputStream& operator<<(long l);
    OutputStream& operator<<(unsigned long l);
    OutputStream& operator<<(long long l);
    OutputStream& operator<<(unsigned long long l);
    OutputStream& operator<<(float f);
    OutputStream& operator<<(double d);
    OutputStream& operator<<(long double d);
    OutputStream& operator<<(const char* str);
    OutputStream& operator<<(const wchar_t* str);
};

// One flag word serves both directions (Stream is a virtual base).
class OBRIN_API InputOutputStream : public InputStream, public OutputStream {
public:
    explicit InputOutputStream(unsigned long flags = 0) noexcept
        : Stream(flags), InputStream(flags), OutputStream(flags)
    {}
    virtual ~InputOutputStream();
};

OBRIN_API InputStream& operator>>(InputStream& is, AnsiString& string);
OBRIN_API OutputStream& operator<<(OutputStream& os, const AnsiString& string);
OBRIN_API InputStream& operator>>(InputStream& is, UnicodeString& string);
OBRIN_API OutputStream& operator<<(OutputStream& os, const UnicodeString& string);
OBRIN_API InputStream& operator>>(InputStream& is, Date& date);
OBRIN_API OutputStream& operator<<(OutputStream& os, const Date& date);
OBRIN_API InputStream& operator>>(InputStream& is, Time& time);
OBRIN_API OutputStream& operator<<(OutputStream& os, const Time& time);
OBRIN_API InputStream& operator>>(InputStream& is, DateTime& dateTime);
OBRIN_API OutputStream& operator<<(OutputStream& os, const DateTime& dateTime);
OBRIN_API InputStream& operator>>(InputStream& is, TimeOffset& offset);
OBRIN_API OutputStream& operator<<(OutputStream& os, const TimeOffset& offset);

} // namespace Obrin
