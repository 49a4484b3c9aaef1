#pragma once
// One named value of an open key. Every C++ type is stored with a fixed
// registry type and size, so a value written as one type reads back only as
// the same kind; a mismatch raises.
#include <Velk/Export.h>
#include <Velk/Object.h>
#include <Velk/SystemObject.h>
#include <Velk/RegistryTypes.h>
#include <Obrin/AnsiString.h>

namespace Velk {

class VELK_API RegistryValue : public Object {
public:
    // hKey is borrowed from the key that made the value and never closed here.
    RegistryValue(Handle hKey, const Obrin::AnsiString& valueName);
    RegistryValue(const RegistryValue& other);
    virtual ~RegistryValue();

    RegistryValue& operator=(short v);
    RegistryValue& operator=(unsigned short v);
    RegistryValue& operator=(int v);
    RegistryValue& operator=(unsigned int v);
    RegistryValue& operator=(long long v);
    RegistryValue& operator=(unsigned long long v);
    RegistryValue& operator=(float v);
    RegistryValue& operator=(double v);
    RegistryValue& operator=(bool v);
    RegistryValue& operator=(const Obrin::AnsiString& v);
    RegistryValue& operator=(const char* v);
    RegistryValue& operator=(const RegistryValue& other);
    void WriteBinary(const void* data, unsigned long size);

    operator short() const;
    operator unsigned short() const;
    operator int() const;
    operator unsigned int() const;
    operator long() const;
    operator unsigned long() const;
    operator long long() const;
    operator unsigned long long() const;
    operator float() const;
    operator double() const;
    operator bool() const;
    operator Obrin::AnsiString() const;

    bool ReadBinary(void* data, unsigned long size) const;
    Obrin::AnsiString ReadString() const;
    Obrin::AnsiString ReadStringDef(const Obrin::AnsiString& def) const;
    bool Exists() const;
    unsigned long DataSize() const;
    RegistryValueType DataType() const;
    void Delete();

    const Obrin::AnsiString& GetName() const { return valueName; }

private:
    void WriteData(const void* buf, unsigned long size, RegistryValueType type);
    void ReadData(void* buf, unsigned long size, RegistryValueType type) const;

    Handle hKey;
    Obrin::AnsiString valueName;
};

} // namespace Velk
