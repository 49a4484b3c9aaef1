/*
 * Keeps a resource identifier as text, writing a number as '#' and decimal digits, the form in
 * which Win32 resource functions accept integer identifiers.
 */
#include <Velk/ResourceId.h>
#include "OsCheck.h"

namespace Velk {

// 258 is stored as "#258".
ResourceId& ResourceId::operator=(unsigned long number)
{
    id = Obrin::AnsiString("#") + Obrin::AnsiString::ToString(number, 10, 0);
    return *this;
}

ResourceId& ResourceId::operator=(const Obrin::AnsiString& name)
{
    id = name;
    return *this;
}

ResourceId& ResourceId::operator=(const ResourceId& other)
{
    id = other.id;
    return *this;
}

ResourceId::operator unsigned long() const
{
    // The all-ones value means no '#' was found. For "#258" pos becomes 0 and "258" is converted.
    unsigned long pos = static_cast<unsigned long>(-1);
    for (unsigned long i = 0; i < id.Length(); ++i) {
        if (id[i] == '#') {
            pos = i;
            break;
        }
    }
    VELK_CHECK("ResourceId::operator unsigned long", "pos!=-1",
               pos != static_cast<unsigned long>(-1));
    return static_cast<unsigned long>(id.Substring(pos + 1, id.Length() - pos - 1).ToInt());
}

// An empty id counts as a string.
bool ResourceId::IsString() const
{
    return id.IsEmpty() || id[0] != '#';
}

} // namespace Velk
