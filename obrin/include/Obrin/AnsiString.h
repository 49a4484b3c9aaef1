#pragma once
// Obrin::AnsiString: the 8-bit string of every Obrin and Velk interface.
// Characters are bytes of the system ANSI code page; nothing multi-byte is
// interpreted. The characters live only in a Dynamic<char,10,Unmanaged>;
// `text` caches a NUL-terminated copy made on demand by CharPointer() and
// dropped by every change (and by ItemAt, which hands out a writable
// reference). Field order (read by Velk's inline code): text, then the
// Dynamic. The string may hold NUL characters; CharPointer() then shows the
// part before the first one. A string is used by one thread at a time, even
// for reading (CharPointer() writes the cache).

#include <Obrin/Dynamic.h>
#include <Obrin/Export.h>
#include <Obrin/StringTypes.h>

namespace Obrin {

class UnicodeString;
class BinaryString;

class OBRIN_API AnsiString {
public:
    typedef Dynamic<char, 10, Unmanaged> Storage;
    static constexpr unsigned long NotFound = ::Obrin::NotFound;

    // --- construction, assignment ---------------------------------------
    AnsiString() noexcept;
    // Null `str`: empty. `len` 0: everything up to the NUL; else at most
    // `len` characters, stopping early at a NUL.
    AnsiString(const char* str, unsigned long len = 0);
    AnsiString(const AnsiString& other);
    ~AnsiString();

    AnsiString& operator=(const AnsiString& other);
    AnsiString& operator=(const char* str);
    AnsiString& operator=(char c);
    AnsiString& operator=(const wchar_t* str); // ANSI code page
    AnsiString& operator=(wchar_t c);          // first byte of its ANSI form
    AnsiString& operator=(const UnicodeString& str);
    AnsiString& operator=(const BinaryString& str);
    AnsiString& operator=(int value);
    AnsiString& operator=(long value);
    AnsiString& operator=(unsigned int value);
    AnsiString& operator=(unsigned long value);
    AnsiString& operator=(float value); // locale's decimal separator
    AnsiString& operator=(double value);
    AnsiString& operator=(long double value);

    AnsiString operator+(const AnsiString& str) const;
    AnsiString operator+(const char* str) const;
    AnsiString operator+(char c) const;
    AnsiString& operator+=(const AnsiString& str);
    AnsiString& operator+=(const char* str);
    AnsiString& operator+=(char c);

    // Empties the string and frees all its storage.
    void Clear();

    // --- access ----------------------------------------------------------
    unsigned long Length() const noexcept { return items.Length(); }
    bool IsEmpty() const noexcept { return items.Length() == 0; }
    char operator[](unsigned long index) const; // check "index<Length()"
    char& ItemAt(unsigned long index);          // drops the cached text
    // Valid until the next change, ItemAt or destruction.
    const char* CharPointer() const;
    const Storage& GetStorage() const noexcept { return items; }

    // --- number to text (radix 2..36, lower-case digits) ------------------
    static void ToString(AnsiString& out, int value, int radix = 10, unsigned width = 0);
    static void ToString(AnsiString& out, long value, int radix = 10, unsigned width = 0);
    static void ToString(AnsiString& out, unsigned int value, int radix = 10, unsigned width = 0);
    static void ToString(AnsiString& out, unsigned long value, int radix = 10, unsigned width = 0);
    static AnsiString ToString(int value, int radix = 10, unsigned width = 0);
    static AnsiString ToString(long value, int radix = 10, unsigned width = 0);
    static AnsiString ToString(unsigned int value, int radix = 10, unsigned width = 0);
    static AnsiString ToString(unsigned long value, int radix = 10, unsigned width = 0);
    // See StringFloatFormat for the meaning of width and precision.
    static void ToString(AnsiString& out, double value, StringFloatFormat format, unsigned width,
                         unsigned precision, char delimiter);
    static void ToString(AnsiString& out, float value, StringFloatFormat format, unsigned width,
                         unsigned precision, char delimiter);
    static void ToString(AnsiString& out, long double value, StringFloatFormat format,
                         unsigned width, unsigned precision, char delimiter);
    static AnsiString ToString(double value, StringFloatFormat format, unsigned width,
                               unsigned precision, char delimiter);
    static AnsiString ToString(float value, StringFloatFormat format, unsigned width,
                               unsigned precision, char delimiter);
    static AnsiString ToString(long double value, StringFloatFormat format, unsigned width,
                               unsigned precision, char delimiter);
    static AnsiString StringOf(char c, unsigned long count);
    static AnsiString Space(unsigned long count);

    // --- text to number ---------------------------------------------------
    int ToInt() const; // decimal, optional sign, no trailing blanks
    int ToIntDef(int def) const;
    int ToHexInt() const; // hex digits only, no sign or prefix
    int ToHexIntDef(int def) const;
    // `delimiter` is the decimal separator used in the text. At most 49
    // characters are looked at; a longer text raises "!*endptr".
    double ToDouble(char delimiter) const;
    double ToDoubleDef(double def, char delimiter) const;

    // --- characters of the ANSI code page ---------------------------------
    static bool IsAlpha(char c);
    static bool IsAlNum(char c);
    static bool IsLower(char c);
    static bool IsUpper(char c);
    static bool IsDigit(char c);
    static bool IsPrint(char c);
    static bool IsControl(char c);
    static bool IsPunct(char c);
    static bool IsSpace(char c);
    static bool IsHexDigit(char c);
    static char ToUpper(char c);
    static char ToLower(char c);
    static int ToDigit(char c);
    static int ToHexDigit(char c);
    static char DecimalDelimiter(); // user locale's decimal separator
    static char GroupDelimiter();   // user locale's digit-group separator

    // --- comparison: 0 equal, 1 this sorts first, 2 this sorts last --------
    // Bytes compare as signed values; bit 0 of flags ignores case.
    unsigned long Compare(const AnsiString& other, unsigned long flags = 0) const;
    unsigned long Compare(const char* other, unsigned long flags = 0) const; // null: empty
    bool operator<=(const AnsiString& other) const { return Compare(other, 0) != 2; }
    bool operator<=(const char* other) const { return Compare(other, 0) != 2; }
    bool operator>=(const AnsiString& other) const { return Compare(other, 0) != 1; }
    bool operator>=(const char* other) const { return Compare(other, 0) != 1; }
    bool operator<(const AnsiString& other) const { return Compare(other, 0) == 1; }
    bool operator<(const char* other) const { return Compare(other, 0) == 1; }
    bool operator>(const AnsiString& other) const { return Compare(other, 0) == 2; }
    bool operator>(const char* other) const { return Compare(other, 0) == 2; }
    bool operator==(const AnsiString& other) const { return Compare(other, 0) == 0; }
    bool operator==(const char* other) const { return Compare(other, 0) == 0; }
    bool operator!=(const AnsiString& other) const { return Compare(other, 0) != 0; }
    bool operator!=(const char* other) const { return Compare(other, 0) != 0; }

    // --- search -----------------------------------------------------------
    // Forward: `count` characters from `start` (0 or past the end: to the
    // end). Backward: `count` characters ending at `start` (start 0: the last
    // character; count 0 or > start+1: down to index 0). NotFound when
    // nothing matches, the string is empty or start >= Length().
    unsigned long FindFirst(const AnsiString& what, unsigned long start = 0,
                            unsigned long count = 0) const;
    unsigned long FindLast(const AnsiString& what, unsigned long start = 0,
                           unsigned long count = 0) const;
    unsigned long FindFirstOf(char c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindFirstOf(const AnsiString& set, unsigned long start = 0,
                              unsigned long count = 0) const;
    unsigned long FindFirstNotOf(char c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindFirstNotOf(const AnsiString& set, unsigned long start = 0,
                                 unsigned long count = 0) const;
    unsigned long FindLastOf(char c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindLastOf(const AnsiString& set, unsigned long start = 0,
                             unsigned long count = 0) const;
    unsigned long FindLastNotOf(char c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindLastNotOf(const AnsiString& set, unsigned long start = 0,
                                unsigned long count = 0) const;

    // --- extraction -------------------------------------------------------
    void Substring(AnsiString& out, unsigned long start, unsigned long count = 0) const;
    AnsiString Substring(unsigned long start, unsigned long count = 0) const;
    // Copies and NUL-terminates; `buffer` must hold the characters + 1.
    void Copy(char* buffer, unsigned long start = 0, unsigned long count = 0) const;
    // Fills exactly `length` bytes (no terminator): characters, then `fill`.
    // `count` is clipped to `length`.
    void CopyAndFill(char* buffer, unsigned long length, char fill = ' ', unsigned long start = 0,
                     unsigned long count = 0) const;

    // --- editing ----------------------------------------------------------
    void Insert(const char& c);
    void Insert(const char* str);
    void Insert(const AnsiString& str);
    void Insert(const char& c, unsigned long before);
    void Insert(const char* str, unsigned long before);
    void Insert(const AnsiString& str, unsigned long before);
    void Append(const char& c);
    void Append(const char* str);
    void Append(const AnsiString& str);
    void Append(const char& c, unsigned long after);
    void Append(const char* str, unsigned long after);
    void Append(const AnsiString& str, unsigned long after);
    void Replace(unsigned long at, const char& c);
    void Replace(unsigned long at, const char* str);
    void Replace(unsigned long at, const AnsiString& str);
    void Remove(unsigned long at);
    void Remove(unsigned long at, unsigned long count);
    void Truncate(unsigned long at);
    bool Shorten(unsigned long maxLength, const AnsiString& tail);
    bool Break(unsigned long at, AnsiString& rest, const AnsiString& delimiters, bool dropDelimiter,
               bool fromEnd);
    bool BreakCRLF(AnsiString& rest);
    void Merge(const AnsiString& part, const AnsiString& separator);
    void Align(unsigned long width, StringAlignment alignment, char fill = ' ');
    void TrimLeft();
    void TrimRight();
    void Trim();
    void Reverse();
    void ToUpper();
    void ToLower();

private:
    friend struct StringCoreAccess;
    void DropText() const noexcept;

    mutable char* text;
    Storage items;
};

OBRIN_API AnsiString operator+(const char* left, const AnsiString& right);

// The library's global empty string, empty for the whole life of Obrin.dll;
// the usual default of `const AnsiString&` parameters.
extern OBRIN_API const AnsiString EmptyCharString;

// Passes the text unchanged to the debugger output.
OBRIN_API void DebugMsg(const char* text);

} // namespace Obrin
