#pragma once
// A resource name or number. A number is held as "#" and its decimal digits.
#include <Velk/Export.h>
#include <Obrin/AnsiString.h>
#include <Obrin/Stream.h>

namespace Velk {

class VELK_API ResourceId {
public:
    ResourceId() {}
    ResourceId(unsigned long number) { *this = number; }
    ResourceId(const Obrin::AnsiString& name) : id(name) {}
    ResourceId(const char* name) : id(name) {}
    ResourceId(const ResourceId& other) : id(other.id) {}

    ResourceId& operator=(unsigned long number);
    ResourceId& operator=(const Obrin::AnsiString& name);
    ResourceId& operator=(const ResourceId& other);

    operator unsigned long() const;
    bool IsString() const;
    const Obrin::AnsiString& GetText() const { return id; }

private:
    Obrin::AnsiString id;
};

} // namespace Velk
