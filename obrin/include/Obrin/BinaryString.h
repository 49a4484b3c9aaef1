#pragma once
// Obrin::BinaryString: owns one OLE Automation string (BSTR), the form in
// which text crosses automation interfaces. Its only field is `repStr`, the
// owned BSTR or null for the empty string. Detach hands ownership out,
// Attach takes it in; destruction frees it.

#include <Obrin/Export.h>

namespace Obrin {

class OBRIN_API BinaryString {
public:
    BinaryString() noexcept : repStr(nullptr) {}
    BinaryString(const BinaryString& other);      // copy, embedded zeros kept
    BinaryString(BinaryString& other, bool take); // take: other.Detach(); else copy
    // Null: empty. len 0: the C text; else the first `len` bytes (stopping
    // at a zero byte); converted from the ANSI code page.
    BinaryString(const char* str, unsigned long len = 0);
    // attach: hold `str` (which must be a BSTR) without copying.
    BinaryString(wchar_t* str, bool attach);
    ~BinaryString();

    BinaryString& operator=(const BinaryString& other);
    BinaryString& operator=(const wchar_t* str);
    BinaryString& operator=(const char* str);

    wchar_t operator[](unsigned long index) const; // check "index<Length()"
    wchar_t& operator[](unsigned long index);

    void Attach(wchar_t* bstr);
    wchar_t* Detach() noexcept;
    void Clear();
    // 0 frees; otherwise the BSTR keeps its current length (a null one
    // becomes an empty BSTR).
    void SetLength(unsigned long len);

    unsigned long Length() const noexcept;
    bool IsEmpty() const noexcept { return Length() == 0; }
    // A new BSTR with the same characters, owned by the caller (null for null).
    wchar_t* Copy() const;
    const wchar_t* GetBSTR() const noexcept { return repStr; }

    static void Free(wchar_t* bstr);

private:
    wchar_t* repStr;
};

} // namespace Obrin
