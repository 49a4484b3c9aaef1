/*
 * Gives access to one named value under an open registry key. Assignments funnel into WriteData
 * and conversions into ReadData, and each C++ type is paired with a fixed registry type that has
 * to match on both sides. Nothing is cached, so each operation asks the registry again and sees
 * what other programs wrote meanwhile. Apart from the existence tests, a refused call ends in
 * VELK_CHECK. The key handle is borrowed: it must stay open while the object is in use.
 */
#include <windows.h>
#include <cstring>
#include <vector>
#include <Velk/RegistryValue.h>
#include "OsCheck.h"

namespace Velk {

namespace {
HKEY K(Handle h)
{
    return reinterpret_cast<HKEY>(h);
}
} // namespace

// Only the handle is checked, not the value, so an object can be made for a value that a later
// assignment will create. An empty name addresses the key's default value.
RegistryValue::RegistryValue(Handle hKey, const Obrin::AnsiString& valueName)
    : hKey(hKey), valueName(valueName)
{
    VELK_CHECK("RegistryValue::RegistryValue", "hKey", hKey != 0);
}

// Copying the object makes a second reference to the same registry value; operator= between two
// objects copies the stored data instead.
RegistryValue::RegistryValue(const RegistryValue& other)
    : Object(), hKey(other.hKey), valueName(other.valueName)
{}

// The key is not closed here, because copies may share the handle and its owner still needs it.
RegistryValue::~RegistryValue() {}

void RegistryValue::WriteData(const void* buf, unsigned long size, RegistryValueType type)
{
    VELK_CHECK("RegistryValue::WriteData",
               "::RegSetValueEx(hKey, valueName, 0, RegistryValueTypeToSystem(type), "
               "static_cast<CONST BYTE *>(buf), size)==ERROR_SUCCESS",
               ::RegSetValueExA(K(hKey), valueName.CharPointer(), 0,
                                RegistryValueTypeToSystem(type), static_cast<const BYTE*>(buf),
                                size) == ERROR_SUCCESS);
}

// size is the room in buf. A longer stored value fails the first check, while a shorter one is
// accepted and leaves the rest of buf as it was. That is why the conversions start from 0: two
// stored bytes read as a long long fill the low two and leave six zero bytes.
void RegistryValue::ReadData(void* buf, unsigned long size, RegistryValueType type) const
{
    DWORD dwType = 0;
    DWORD dwSize = size;
    VELK_CHECK("RegistryValue::ReadData",
               "::RegQueryValueEx(hKey, valueName, 0, &dwType, static_cast<BYTE *>(buf), "
               "&dwSize)==ERROR_SUCCESS",
               ::RegQueryValueExA(K(hKey), valueName.CharPointer(), nullptr, &dwType,
                                  static_cast<BYTE*>(buf), &dwSize) == ERROR_SUCCESS);
    // The type is known only after the query, so buf may already be filled when this check fails.
    VELK_CHECK("RegistryValue::ReadData", "type==RegistryValueTypeFromSystem(dwType)",
               type == RegistryValueTypeFromSystem(dwType));
}

RegistryValue& RegistryValue::operator=(short v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}
RegistryValue& RegistryValue::operator=(unsigned short v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}
// The four-byte integers go in as rvtNumber; the two-byte and eight-byte ones and the floating
// types go in as raw bytes under rvtBinary.
RegistryValue& RegistryValue::operator=(int v)
{
    WriteData(&v, sizeof(v), rvtNumber);
    return *this;
}
RegistryValue& RegistryValue::operator=(unsigned int v)
{
    WriteData(&v, sizeof(v), rvtNumber);
    return *this;
}
RegistryValue& RegistryValue::operator=(long long v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}
RegistryValue& RegistryValue::operator=(unsigned long long v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}
RegistryValue& RegistryValue::operator=(float v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}
RegistryValue& RegistryValue::operator=(double v)
{
    WriteData(&v, sizeof(v), rvtBinary);
    return *this;
}

RegistryValue& RegistryValue::operator=(bool v)
{
    // Stored as exactly one byte, 0 or 1, so the format does not depend on sizeof(bool).
    unsigned char b = v ? 1 : 0;
    WriteData(&b, 1, rvtBinary);
    return *this;
}

RegistryValue& RegistryValue::operator=(const Obrin::AnsiString& v)
{
    // CharPointer() ends at the first NUL, so the stored text does too.
    const char* text = v.CharPointer();
    WriteData(text, static_cast<unsigned long>(strlen(text) + 1), rvtText);
    return *this;
}

// The terminating NUL is stored too: "abc" takes 4 bytes, and a null pointer is stored like "", as
// 1 byte.
RegistryValue& RegistryValue::operator=(const char* v)
{
    if (!v) v = "";
    WriteData(v, static_cast<unsigned long>(strlen(v) + 1), rvtText);
    return *this;
}

// Copies type and bytes from the other value, whatever the type, and leaves this object's key and
// name alone. The source is read completely before the write, so assigning a value to itself just
// rewrites it.
RegistryValue& RegistryValue::operator=(const RegistryValue& other)
{
    RegistryValueType type = other.DataType();
    unsigned long size = other.DataSize();
    // At least one byte, so that data() is a usable pointer even when the stored value is empty.
    std::vector<unsigned char> buf(size ? size : 1);
    other.ReadData(buf.data(), size, type);
    WriteData(buf.data(), size, type);
    return *this;
}

void RegistryValue::WriteBinary(const void* data, unsigned long size)
{
    WriteData(data, size, rvtBinary);
}

RegistryValue::operator short() const
{
    short v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}
RegistryValue::operator unsigned short() const
{
    unsigned short v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}
RegistryValue::operator int() const
{
    int v = 0;
    ReadData(&v, sizeof(v), rvtNumber);
    return v;
}
RegistryValue::operator unsigned int() const
{
    unsigned int v = 0;
    ReadData(&v, sizeof(v), rvtNumber);
    return v;
}
// Read through an int to keep the buffer at four bytes, the width that operator=(int) writes.
RegistryValue::operator long() const
{
    int v = 0;
    ReadData(&v, sizeof(v), rvtNumber);
    return v;
}
RegistryValue::operator unsigned long() const
{
    unsigned int v = 0;
    ReadData(&v, sizeof(v), rvtNumber);
    return v;
}
RegistryValue::operator long long() const
{
    long long v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}
RegistryValue::operator unsigned long long() const
{
    unsigned long long v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}
RegistryValue::operator float() const
{
    float v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}
RegistryValue::operator double() const
{
    double v = 0;
    ReadData(&v, sizeof(v), rvtBinary);
    return v;
}

RegistryValue::operator bool() const
{
    unsigned char b = 0;
    ReadData(&b, 1, rvtBinary);
    return b != 0;
}

RegistryValue::operator Obrin::AnsiString() const
{
    return ReadString();
}

// False means the value could not be queried, and data is then untouched. A wrong type or too
// small a buffer goes to the check in ReadData instead.
bool RegistryValue::ReadBinary(void* data, unsigned long size) const
{
    if (!Exists()) return false;
    ReadData(data, size, rvtBinary);
    return true;
}

Obrin::AnsiString RegistryValue::ReadString() const
{
    unsigned long size = DataSize();
    // Returning here skips the type check, so an empty value of whatever type reads as an empty
    // string.
    if (!size) return Obrin::AnsiString();
    std::vector<char> buf(size);
    ReadData(buf.data(), size, rvtText);
    // Registry text need not end in a NUL, so the scan is bounded by size too. The bytes 'a', 'b',
    // 0, 'c' give n = 2 and the text "ab".
    unsigned long n = 0;
    while (n < size && buf[n]) ++n;
    return n ? Obrin::AnsiString(buf.data(), n) : Obrin::AnsiString();
}

// The default stands in only for a value that cannot be queried; an existing empty value still
// gives an empty string.
Obrin::AnsiString RegistryValue::ReadStringDef(const Obrin::AnsiString& def) const
{
    if (!Exists()) return def;
    return ReadString();
}

// Asks for no data, only for the status. Every failure counts as absent, including a key opened
// without the right to query.
bool RegistryValue::Exists() const
{
    return ::RegQueryValueExA(K(hKey), valueName.CharPointer(), nullptr, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS;
}

// With no data buffer the system reports just the size in bytes, which for text includes a stored
// NUL.
unsigned long RegistryValue::DataSize() const
{
    DWORD size = 0;
    VELK_CHECK("RegistryValue::DataSize",
               "::RegQueryValueEx(hKey, valueName, 0, 0, 0, &size)==ERROR_SUCCESS",
               ::RegQueryValueExA(K(hKey), valueName.CharPointer(), nullptr, nullptr, nullptr,
                                  &size) == ERROR_SUCCESS);
    return size;
}

RegistryValueType RegistryValue::DataType() const
{
    DWORD type = 0;
    VELK_CHECK("RegistryValue::DataType",
               "::RegQueryValueEx(hKey, valueName, 0, &type, 0, 0)==ERROR_SUCCESS",
               ::RegQueryValueExA(K(hKey), valueName.CharPointer(), nullptr, &type, nullptr,
                                  nullptr) == ERROR_SUCCESS);
    return RegistryValueTypeFromSystem(type);
}

// Deleting a value that is not there fails the check. The object stays usable, and a later
// assignment creates the value again.
void RegistryValue::Delete()
{
    VELK_CHECK("RegistryValue::Delete", "::RegDeleteValue(hKey, valueName)==ERROR_SUCCESS",
               ::RegDeleteValueA(K(hKey), valueName.CharPointer()) == ERROR_SUCCESS);
}

} // namespace Velk
