#pragma once
// Obrin::UnicodeString: the 16-bit twin of AnsiString (UTF-16 code units,
// one Dynamic item each, surrogates not paired). Same storage model,
// operations, checks and algorithms; the differences are the conversions
// from 8-bit text (ANSI code page), the unsigned code-unit order of Compare,
// the wide character tests, and the virtual Clear(): the class has a
// virtual-table pointer, then `text`, then the Dynamic.

#include <Obrin/AnsiString.h>

namespace Obrin {

class OBRIN_API UnicodeString {
public:
    typedef Dynamic<wchar_t, 10, Unmanaged> Storage;
    static constexpr unsigned long NotFound = ::Obrin::NotFound;

    // --- construction, assignment ---------------------------------------
    UnicodeString() noexcept;
    // Null `str`: empty. `len` 0: everything up to the NUL; else at most
    // `len` characters, stopping early at a NUL.
    UnicodeString(const wchar_t* str, unsigned long len = 0);
    UnicodeString(const UnicodeString& other);
    ~UnicodeString(); // not virtual: Clear() is the only virtual member

    UnicodeString& operator=(const UnicodeString& other);
    UnicodeString& operator=(const wchar_t* str);
    UnicodeString& operator=(wchar_t c);
    UnicodeString& operator=(const char* str); // from the ANSI code page
    UnicodeString& operator=(char c);          // first wide character of its conversion
    UnicodeString& operator=(const AnsiString& str);
    UnicodeString& operator=(const BinaryString& str);
    UnicodeString& operator=(int value);
    UnicodeString& operator=(long value);
    UnicodeString& operator=(unsigned int value);
    UnicodeString& operator=(unsigned long value);
    UnicodeString& operator=(float value); // locale's decimal separator
    UnicodeString& operator=(double value);
    UnicodeString& operator=(long double value);

    UnicodeString operator+(const UnicodeString& str) const;
    UnicodeString operator+(const wchar_t* str) const;
    UnicodeString operator+(wchar_t c) const;
    UnicodeString& operator+=(const UnicodeString& str);
    UnicodeString& operator+=(const wchar_t* str);
    UnicodeString& operator+=(wchar_t c);

    // Empties the string and frees all its storage.
    virtual void Clear();

    // --- access ----------------------------------------------------------
    unsigned long Length() const noexcept { return items.Length(); }
    bool IsEmpty() const noexcept { return items.Length() == 0; }
    wchar_t operator[](unsigned long index) const; // check "index<Length()"
    wchar_t& ItemAt(unsigned long index);          // drops the cached text
    // Valid until the next change, ItemAt or destruction.
    const wchar_t* CharPointer() const;
    const Storage& GetStorage() const noexcept { return items; }

    // --- number to text (radix 2..36, lower-case digits) ------------------
    static void ToString(UnicodeString& out, int value, int radix = 10, unsigned width = 0);
    static void ToString(UnicodeString& out, long value, int radix = 10, unsigned width = 0);
    static void ToString(UnicodeString& out, unsigned int value, int radix = 10,
                         unsigned width = 0);
    static void ToString(UnicodeString& out, unsigned long value, int radix = 10,
                         unsigned width = 0);
    static UnicodeString ToString(int value, int radix = 10, unsigned width = 0);
    static UnicodeString ToString(long value, int radix = 10, unsigned width = 0);
    static UnicodeString ToString(unsigned int value, int radix = 10, unsigned width = 0);
    static UnicodeString ToString(unsigned long value, int radix = 10, unsigned width = 0);
    // See StringFloatFormat for the meaning of width and precision.
    static void ToString(UnicodeString& out, double value, StringFloatFormat format, unsigned width,
                         unsigned precision, wchar_t delimiter);
    static void ToString(UnicodeString& out, float value, StringFloatFormat format, unsigned width,
                         unsigned precision, wchar_t delimiter);
    static void ToString(UnicodeString& out, long double value, StringFloatFormat format,
                         unsigned width, unsigned precision, wchar_t delimiter);
    static UnicodeString ToString(double value, StringFloatFormat format, unsigned width,
                                  unsigned precision, wchar_t delimiter);
    static UnicodeString ToString(float value, StringFloatFormat format, unsigned width,
                                  unsigned precision, wchar_t delimiter);
    static UnicodeString ToString(long double value, StringFloatFormat format, unsigned width,
                                  unsigned precision, wchar_t delimiter);
    static UnicodeString StringOf(wchar_t c, unsigned long count);
    static UnicodeString Space(unsigned long count);

    // --- text to number ---------------------------------------------------
    int ToInt() const; // decimal, optional sign, no trailing blanks
    int ToIntDef(int def) const;
    int ToHexInt() const; // hex digits only, no sign or prefix
    int ToHexIntDef(int def) const;
    // `delimiter` is the decimal separator used in the text. At most 49
    // characters are looked at; a longer text raises "!*endptr".
    double ToDouble(wchar_t delimiter) const;
    double ToDoubleDef(double def, wchar_t delimiter) const;

    // --- UTF-16 characters (system wide tests and mappings) --------------
    static bool IsAlpha(wchar_t c);
    static bool IsAlNum(wchar_t c);
    static bool IsLower(wchar_t c);
    static bool IsUpper(wchar_t c);
    static bool IsDigit(wchar_t c);
    static bool IsPrint(wchar_t c);
    static bool IsControl(wchar_t c);
    static bool IsPunct(wchar_t c);
    static bool IsSpace(wchar_t c);
    static bool IsHexDigit(wchar_t c);
    static wchar_t ToUpper(wchar_t c);
    static wchar_t ToLower(wchar_t c);
    static int ToDigit(wchar_t c);
    static int ToHexDigit(wchar_t c);
    static wchar_t DecimalDelimiter(); // user locale's decimal separator
    static wchar_t GroupDelimiter();   // user locale's digit-group separator

    // --- comparison: 0 equal, 1 this sorts first, 2 this sorts last --------
    // Code units compare as unsigned values; bit 0 of flags ignores case.
    unsigned long Compare(const UnicodeString& other, unsigned long flags = 0) const;
    unsigned long Compare(const wchar_t* other, unsigned long flags = 0) const; // null: empty
    bool operator<=(const UnicodeString& other) const { return Compare(other, 0) != 2; }
    bool operator<=(const wchar_t* other) const { return Compare(other, 0) != 2; }
    bool operator>=(const UnicodeString& other) const { return Compare(other, 0) != 1; }
    bool operator>=(const wchar_t* other) const { return Compare(other, 0) != 1; }
    bool operator<(const UnicodeString& other) const { return Compare(other, 0) == 1; }
    bool operator<(const wchar_t* other) const { return Compare(other, 0) == 1; }
    bool operator>(const UnicodeString& other) const { return Compare(other, 0) == 2; }
    bool operator>(const wchar_t* other) const { return Compare(other, 0) == 2; }
    bool operator==(const UnicodeString& other) const { return Compare(other, 0) == 0; }
    bool operator==(const wchar_t* other) const { return Compare(other, 0) == 0; }
    bool operator!=(const UnicodeString& other) const { return Compare(other, 0) != 0; }
    bool operator!=(const wchar_t* other) const { return Compare(other, 0) != 0; }

    // --- search -----------------------------------------------------------
    // Forward: `count` characters from `start` (0 or past the end: to the
    // end). Backward: `count` characters ending at `start` (start 0: the last
    // character; count 0 or > start+1: down to index 0). NotFound when
    // nothing matches, the string is empty or start >= Length().
    unsigned long FindFirst(const UnicodeString& what, unsigned long start = 0,
                            unsigned long count = 0) const;
    unsigned long FindLast(const UnicodeString& what, unsigned long start = 0,
                           unsigned long count = 0) const;
    unsigned long FindFirstOf(wchar_t c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindFirstOf(const UnicodeString& set, unsigned long start = 0,
                              unsigned long count = 0) const;
    unsigned long FindFirstNotOf(wchar_t c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindFirstNotOf(const UnicodeString& set, unsigned long start = 0,
                                 unsigned long count = 0) const;
    unsigned long FindLastOf(wchar_t c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindLastOf(const UnicodeString& set, unsigned long start = 0,
                             unsigned long count = 0) const;
    unsigned long FindLastNotOf(wchar_t c, unsigned long start = 0, unsigned long count = 0) const;
    unsigned long FindLastNotOf(const UnicodeString& set, unsigned long start = 0,
                                unsigned long count = 0) const;

    // --- extraction -------------------------------------------------------
    void Substring(UnicodeString& out, unsigned long start, unsigned long count = 0) const;
    UnicodeString Substring(unsigned long start, unsigned long count = 0) const;
    // Copies and NUL-terminates; `buffer` must hold the characters + 1.
    void Copy(wchar_t* buffer, unsigned long start = 0, unsigned long count = 0) const;
    // Fills exactly `length` bytes (no terminator): characters, then `fill`.
    // `count` is clipped to `length`.
    void CopyAndFill(wchar_t* buffer, unsigned long length, wchar_t fill = ' ',
                     unsigned long start = 0, unsigned long count = 0) const;

    // --- editing ----------------------------------------------------------
    void Insert(const wchar_t& c);
    void Insert(const wchar_t* str);
    void Insert(const UnicodeString& str);
    void Insert(const wchar_t& c, unsigned long before);
    void Insert(const wchar_t* str, unsigned long before);
    void Insert(const UnicodeString& str, unsigned long before);
    void Append(const wchar_t& c);
    void Append(const wchar_t* str);
    void Append(const UnicodeString& str);
    void Append(const wchar_t& c, unsigned long after);
    void Append(const wchar_t* str, unsigned long after);
    void Append(const UnicodeString& str, unsigned long after);
    void Replace(unsigned long at, const wchar_t& c);
    void Replace(unsigned long at, const wchar_t* str);
    void Replace(unsigned long at, const UnicodeString& str);
    void Remove(unsigned long at);
    void Remove(unsigned long at, unsigned long count);
    void Truncate(unsigned long at);
    bool Shorten(unsigned long maxLength, const UnicodeString& tail);
    bool Break(unsigned long at, UnicodeString& rest, const UnicodeString& delimiters,
               bool dropDelimiter, bool fromEnd);
    bool BreakCRLF(UnicodeString& rest);
    void Merge(const UnicodeString& part, const UnicodeString& separator);
    void Align(unsigned long width, StringAlignment alignment, wchar_t fill = ' ');
    void TrimLeft();
    void TrimRight();
    void Trim();
    void Reverse();
    void ToUpper();
    void ToLower();

private:
    friend struct StringCoreAccess;
    void DropText() const noexcept;

    mutable wchar_t* text;
    Storage items;
};

OBRIN_API UnicodeString operator+(const wchar_t* left, const UnicodeString& right);

} // namespace Obrin
